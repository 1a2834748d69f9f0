/*
 * Asks for user id and password and passes each attempt to the check function. OK leads to
 * tryLogin, which accepts, stores an exception and rejects, or shows the message and counts the
 * failure; the fifth failure in a row starts a pause that a timer ends. The caller can read the
 * outcome from loggedIn() and failure() after the dialog closes.
 */
#include "LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lab::session {

LoginDialog::LoginDialog(Check check, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setModal(true);

    m_userId = new QLineEdit(this);
    m_userId->setObjectName(QStringLiteral("txtUserId"));
    m_userId->setMaxLength(64);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(256);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000;"));

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // With autoDefault off, Cancel does not become the default button when it gets the focus, so
    // Enter stays with OK.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("User ID:"), m_userId);
    form->addRow(QStringLiteral("Password:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);

    // Tab goes from the user id to the password, then to the buttons.
    setTabOrder(m_userId, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, cancel);
    m_userId->setFocus();

    m_pauseTimer = new QTimer(this);
    m_pauseTimer->setSingleShot(true);
    connect(m_pauseTimer, &QTimer::timeout, this, &LoginDialog::endPause);

    setMinimumWidth(320);
}

void LoginDialog::tryLogin() {
    // Neither a pause nor a finished login lets the check run again, whatever triggers this slot.
    if (m_paused || m_loggedIn)
        return;
    const QString userId = m_userId->text().trimmed();
    const QString password = m_password->text();
    // The password does not stay on screen, whatever the outcome.
    m_password->clear();

    QString message;
    try {
        message = m_check(userId, password);
    } catch (...) {
        // The exception is kept instead of passing through Qt's event loop, which does not support
        // that; the caller can rethrow it from failure().
        m_failure = std::current_exception();
        reject();
        return;
    }
    if (message.isEmpty()) {
        m_loggedIn = true;
        m_failures = 0;
        accept();
        return;
    }
    ++m_failures;
    m_message->setText(message);
    if (m_failures >= maxFailures) {
        startPause();
        return;
    }
    m_password->setFocus();
}

// Cancel stays enabled, so the user can still leave during the pause.
void LoginDialog::startPause() {
    m_paused = true;
    m_userId->setEnabled(false);
    m_password->setEnabled(false);
    m_ok->setEnabled(false);
    m_message->setText(m_message->text() + u'\n' +
                       QStringLiteral("Too many failed attempts. Please wait a few seconds."));
    m_pauseTimer->start(m_pause);
}

void LoginDialog::endPause() {
    m_paused = false;
    // Counting starts again from 0, so five more failures are needed before the next pause.
    m_failures = 0;
    m_userId->setEnabled(true);
    m_password->setEnabled(true);
    m_ok->setEnabled(true);
    m_message->clear();
    // The user id is still filled in, while tryLogin has cleared the password.
    m_password->setFocus();
}

} // namespace lab::session
