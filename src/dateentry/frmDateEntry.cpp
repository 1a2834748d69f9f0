#include "frmDateEntry.h"

#include "AppState.h"
#include "Modal.h"

#include <QLabel>

namespace lab {

frmDateEntry* frmDateEntry::instance() {
    static frmDateEntry* dialog = new frmDateEntry();
    return dialog;
}

frmDateEntry::frmDateEntry() {
    setObjectName(QStringLiteral("frmDateEntry"));
    setWindowTitle(QStringLiteral("Date Entry"));
    m_title = new QLabel(QStringLiteral("Report Date"), this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
}

QLabel* frmDateEntry::lblTitle() { return m_title; }

void frmDateEntry::showModal() { Modal::exec(this); }

} // namespace lab
