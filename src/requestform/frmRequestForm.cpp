#include "frmRequestForm.h"

#include "Modal.h"

#include <QLineEdit>

namespace lab {

frmRequestForm* frmRequestForm::instance() {
    static frmRequestForm* window = new frmRequestForm();
    return window;
}

frmRequestForm::frmRequestForm() {
    setObjectName(QStringLiteral("frmRequestForm"));
    setWindowTitle(QStringLiteral("Request Form"));
}

QLineEdit* frmRequestForm::box(const QString& name) {
    auto* edit = findChild<QLineEdit*>(name);
    if (!edit) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
    }
    return edit;
}

void frmRequestForm::showModal() { Modal::exec(this); }

} // namespace lab
