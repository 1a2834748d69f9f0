/*
 * Shows modal message boxes and turns the user's click into a MsgResult, unless a responder is
 * installed, in which case that callable answers and no window is created. The overload taking
 * separate arguments and reportFailure both end in the MessageRequest overload, so a responder
 * sees their requests too. The responder is shared by the whole process and has no lock around it.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace lab {

namespace {

// Built on first call, so it can be used during static initialisation in other sources. It starts
// empty, which means real boxes.
MessageBoxService::Responder& responder() {
    static MessageBoxService::Responder r;
    return r;
}

QMessageBox::StandardButton toStandard(MsgResult r) {
    switch (r) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

} // namespace

MsgResult MessageBoxService::show(const MessageRequest& request) {
    if (responder())
        return responder()(request);

    // An open modal dialog is preferred as parent so the box stacks above it. With no active
    // window either, the parent is null and the box stands alone.
    QMessageBox box(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : QApplication::activeWindow());
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (request.buttons) {
    case MsgButtons::Ok:
        buttons = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(toStandard(request.defaultButton));
    // Escape or closing the window counts as No here, since this set has no Cancel button.
    if (request.buttons == MsgButtons::YesNo)
        box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    // Ok has no case of its own and lands here: OkCancel answered with Ok gives MsgResult::Ok. For
    // YesNo, any other outcome is read as No, never as consent.
    default:
        return request.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
}

MsgResult MessageBoxService::show(const QString& text, const QString& caption, MsgIcon icon,
                                  MsgButtons buttons, MsgResult defaultButton) {
    return show(MessageRequest{text, caption, icon, buttons, defaultButton});
}

// Setting an empty responder brings the real boxes back, because show tests it on each call.
void MessageBoxService::setResponder(Responder r) { responder() = std::move(r); }
bool MessageBoxService::hasResponder() { return static_cast<bool>(responder()); }

// Not Qt's application display name: the window system would append that to every
// window's caption, and the captions are fixed texts.
QString applicationTitle() { return QStringLiteral("Laboratory Inquiry"); }

void reportFailure(const QString& description) {
    MessageBoxService::show(description, applicationTitle(), MsgIcon::Critical);
}

} // namespace lab
