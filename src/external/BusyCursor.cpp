/*
 * Nests busy pointers by count: each active BusyCursor holds one entry on Qt's override cursor
 * stack and one in depth(), so an inner one ending leaves the pointer busy.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace lab {

namespace {
int& depth() {
    static int d = 0;
    return d;
}
} // namespace

BusyCursor::BusyCursor() : m_active(true) {
    ++depth();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() { restore(); }

void BusyCursor::restore() {
    if (!m_active)
        return;
    m_active = false;
    --depth();
    QApplication::restoreOverrideCursor();
}

bool BusyCursor::isBusy() { return depth() > 0; }

} // namespace lab
