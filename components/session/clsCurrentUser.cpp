/*
 * Runs the login through a modal dialog and holds the resulting connection and user details for
 * the callers that ask for them. ShowMain clears the earlier session, loads the settings and gives
 * the dialog a check for the chosen backend; the check returns an empty string for success or the
 * text to show. Both checks end in loggedIn, but Connected turns true only once the dialog has
 * ended with a login and a connection. The department code and parent window must be set before
 * ShowMain, which uses both.
 */
#include "clsCurrentUser.h"

#include "Connection.h"
#include "LoginDialog.h"
#include "Modal.h"
#include "Platform.h"

#include <QPointer>
#include <QWidget>
#include <sodium.h>

namespace lab::session {

namespace {

// One value shared by all instances; it takes effect when ShowMain next builds a dialog.
std::chrono::milliseconds& pauseSetting() {
    static std::chrono::milliseconds pause{5000};
    return pause;
}

void initSodium() {
    // sodium_init returns 1 if the library was already set up, so only a negative result is a
    // failure. The static keeps the first result, so a failed set-up throws again on every later
    // call.
    static const int rc = sodium_init();
    if (rc < 0)
        throw ComponentError(QStringLiteral(
            "VARNOK_USER.clsCurrentUser: the password library could not be initialised."));
}

bool verifyPassword(const QByteArray& hash, const QString& password) {
    // crypto_pwhash_STRBYTES includes the terminating zero, so a hash that long cannot be a valid
    // one.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray secret = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hash.constData(), secret.constData(),
                                             static_cast<unsigned long long>(secret.size())) == 0;
    // Wipes the UTF-8 copy made here; unlike a plain overwrite, sodium_memzero is not optimised
    // away.
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return ok;
}

} // namespace

clsCurrentUser::clsCurrentUser() = default;

clsCurrentUser::~clsCurrentUser() {
    // The in-memory copy of a SQL Server password goes with the session.
    m_serverPassword.fill(u'\0');
}

void clsCurrentUser::setLoginPause(std::chrono::milliseconds pause) {
    pauseSetting() = pause;
}
std::chrono::milliseconds clsCurrentUser::loginPause() {
    return pauseSetting();
}

QString clsCurrentUser::invalidLoginMessage() {
    return QStringLiteral("Invalid user id or password.");
}

QString clsCurrentUser::wrongDepartmentMessage() {
    return QStringLiteral("You are not allowed to use this module.");
}

// The department code and parent handle are left alone: they are inputs set before ShowMain, which
// starts with this call.
void clsCurrentUser::reset() {
    m_connection.reset();
    m_connected = false;
    m_initial.clear();
    m_employeeCode.clear();
    m_serverName.clear();
    m_userId.clear();
    m_serverPassword.fill(u'\0');
    m_serverPassword.clear();
}

void clsCurrentUser::ShowMain() {
    reset();
    initSodium();
    m_settings = SessionSettings::load();

    // The sqlite check holds a reference to this variable, so it must be declared before the
    // dialog that owns the check and so outlive it.
    std::shared_ptr<Connection> embedded;
    LoginDialog::Check check;
    if (m_settings.backend == SessionSettings::Backend::Sqlite) {
        // A data folder that cannot be used is reported before anyone types a password.
        embedded = Connection::openEmbedded(m_settings.path);
        check = [this, &embedded](const QString& user, const QString& password) {
            m_connection = embedded;
            const QString message = checkEmbedded(user, password);
            // Only the member is dropped; embedded keeps the databases open for the next attempt.
            if (!message.isEmpty())
                m_connection.reset();
            return message;
        };
    } else {
        check = [this](const QString& user, const QString& password) {
            return checkSqlServer(user, password);
        };
    }

    LoginDialog dialog(std::move(check), widgetForHandle(m_parentHandle));
    dialog.setPause(pauseSetting());
    Modal::exec(&dialog);

    if (dialog.failure()) {
        reset();
        std::rethrow_exception(dialog.failure());
    }
    // Giving up is not an error: the session is left empty and Connected stays false.
    if (!dialog.loggedIn() || !m_connection) {
        reset();
        return;
    }
    m_connected = true;
}

std::optional<clsCurrentUser::UserRow> clsCurrentUser::findUser(Connection& connection,
                                                                const QString& userId) {
    if (userId.isEmpty())
        return std::nullopt;
    // The user id column compares without regard to case (its collation, on either
    // backend); should it ever hold ids differing only in case, the exact match wins.
    RecordSet rs = connection.query(
        QStringLiteral("SELECT UserID, Initials, EmployeeCode, DeptCode, PasswordHash "
                       "FROM Laboratory..tbUsers WHERE UserID = ?"),
        {userId});
    // If rows ana and Ana come back for ANA, neither is exact and the login is refused; a single
    // row ana is accepted.
    int chosen = -1;
    for (int row = 0; row < rs.RecordCount(); ++row) {
        if (rs.cell(row, 0) == userId) {
            chosen = row;
            break;
        }
    }
    if (chosen < 0 && rs.RecordCount() == 1)
        chosen = 0;
    if (chosen < 0)
        return std::nullopt;
    UserRow user;
    user.userId = rs.cell(chosen, 0);
    user.initials = rs.cell(chosen, 1);
    user.employeeCode = rs.cell(chosen, 2);
    user.deptCode = rs.cell(chosen, 3).trimmed();
    user.passwordHash = rs.cellUtf8(chosen, 4).toByteArray();
    return user;
}

QString clsCurrentUser::checkEmbedded(const QString& userId, const QString& password) {
    const auto user = findUser(*m_connection, userId);
    // An unknown user and a wrong password get the same text, and the department is looked at only
    // after the password has matched.
    if (!user || !verifyPassword(user->passwordHash, password))
        return invalidLoginMessage();
    if (user->deptCode != m_deptCode.trimmed())
        return wrongDepartmentMessage();
    loggedIn(*user);
    m_serverName = m_settings.path;
    m_serverPassword.clear();
    return {};
}

QString clsCurrentUser::checkSqlServer(const QString& userId, const QString& password) {
    if (userId.isEmpty())
        return invalidLoginMessage();
    std::shared_ptr<Connection> connection;
    try {
        // Opening the connection is itself the password check. The lookup below is outside the
        // try, so an error there comes out as an exception and not as a refused login.
        connection = Connection::openOdbc(odbcConnectionString(m_settings, userId, password), true);
    } catch (const DbError& e) {
        // The server's own text says why (it names no password).
        return QStringLiteral("%1\n%2").arg(invalidLoginMessage(), e.description());
    }
    const auto user = findUser(*connection, userId);
    if (!user || user->deptCode != m_deptCode.trimmed())
        return wrongDepartmentMessage();
    // Set only after the department check, so a refused user's connection closes with the local
    // pointer.
    m_connection = connection;
    loggedIn(*user);
    m_serverName = m_settings.server;
    m_serverPassword = password;
    return {};
}

void clsCurrentUser::loggedIn(const UserRow& user) {
    m_userId = user.userId;
    m_initial = user.initials;
    m_employeeCode = user.employeeCode;
}

} // namespace lab::session
