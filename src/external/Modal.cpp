/*
 * Shows a window modally and blocks the caller until it is gone, unless an installed hook takes
 * the window over. A QDialog runs its own loop and yields its result; another widget gets a local
 * event loop, which CloseWatcher ends. The hook is one process-wide value, and a null window
 * returns 0 before it is consulted.
 */
#include "Modal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace lab {

namespace {

Modal::Hook& hook() {
    static Modal::Hook h;
    return h;
}

// Ends a local loop when the watched window is hidden, closed or destroyed.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* w, QEventLoop* loop) : m_loop(loop) { w->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Destroy)
            m_loop->quit();
        // False passes the event on, so the window still handles it itself.
        return false;
    }

private:
    QEventLoop* m_loop;
};

} // namespace

int Modal::exec(QWidget* window) {
    if (!window)
        return 0;
    if (hook())
        return hook()(window);
    return execForReal(window);
}

int Modal::execForReal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window))
        return dialog->exec();
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    CloseWatcher watcher(window, &loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // show() can run handlers that close or delete the window; entering the loop after that would
    // wait for a hide that has already happened.
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
    return 0;
}

void Modal::setHook(Hook h) { hook() = std::move(h); }
bool Modal::hasHook() { return static_cast<bool>(hook()); }

} // namespace lab
