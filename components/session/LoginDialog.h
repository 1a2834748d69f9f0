#pragma once

#include <QDialog>
#include <chrono>
#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lab::session {

// The login dialog of the session component: user id, password, OK and Cancel. Each attempt
// goes to a check function; the dialog accepts when the check lets the user in and otherwise
// shows the check's message and lets the user try again. After `maxFailures` failed attempts
// in a row it refuses input for a pause, without blocking the event loop.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Returns an empty text when the user is logged in, else the message to show. May throw
    // (a database failure); the dialog then closes and failure() holds the exception.
    using Check = std::function<QString(const QString& userId, const QString& password)>;

    static constexpr int maxFailures = 5;

    LoginDialog(Check check, QWidget* parent = nullptr);

    void setPause(std::chrono::milliseconds pause) { m_pause = pause; }
    bool loggedIn() const { return m_loggedIn; }
    bool isPaused() const { return m_paused; }
    int failuresInARow() const { return m_failures; }
    std::exception_ptr failure() const { return m_failure; }

private:
    void tryLogin();
    void startPause();
    void endPause();

    Check m_check;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QLabel* m_message;
    QPushButton* m_ok;
    QTimer* m_pauseTimer;
    std::chrono::milliseconds m_pause{5000};
    int m_failures = 0;
    bool m_paused = false;
    bool m_loggedIn = false;
    std::exception_ptr m_failure;
};

} // namespace lab::session
