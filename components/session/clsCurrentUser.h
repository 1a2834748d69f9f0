#pragma once

#include "Components.h"
#include "SessionSettings.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace lab::session {

// VARNOK_USER.clsCurrentUser: logs the user in and hands out the one database connection.
//
// Embedded backend: the data folder's databases are opened before the dialog appears, and a
// login is checked against Laboratory.tbUsers (Argon2id password hash, department code).
// SQL Server backend: the user id and password are the database login itself; tbUsers is then
// read for the department and the user's initials.
//
// The password is never logged, shown or written: the embedded backend forgets it as soon
// as it has been checked; the SQL Server backend keeps it in memory only, for the report
// engine's log-on (serverpassword).
class clsCurrentUser final : public ISessionUser {
public:
    clsCurrentUser();
    ~clsCurrentUser() override;

    void setPasswordDeptCode(const QString& code) override { m_deptCode = code; }
    void sethwndParentForm(std::int32_t hwnd) override { m_parentHandle = hwnd; }
    void ShowMain() override;
    std::optional<bool> Connected() override { return m_connected; }
    std::shared_ptr<Connection> sqlconnection() override { return m_connection; }
    QString Initial() override { return m_initial; }
    QString EmployeeCode() override { return m_employeeCode; }
    QString ServerName() override { return m_serverName; }
    QString UserId() override { return m_userId; }
    QString serverpassword() override { return m_serverPassword; }

    // How long the login dialog refuses input after too many failures (tests shorten it).
    static void setLoginPause(std::chrono::milliseconds pause);
    static std::chrono::milliseconds loginPause();

    // The texts the login dialog shows.
    static QString invalidLoginMessage();
    static QString wrongDepartmentMessage();

private:
    struct UserRow {
        QString userId;
        QString initials;
        QString employeeCode;
        QString deptCode;
        QByteArray passwordHash;
    };
    static std::optional<UserRow> findUser(Connection& connection, const QString& userId);

    QString checkEmbedded(const QString& userId, const QString& password);
    QString checkSqlServer(const QString& userId, const QString& password);
    void loggedIn(const UserRow& user);
    void reset();

    QString m_deptCode;
    std::int32_t m_parentHandle = 0;

    SessionSettings m_settings;
    std::shared_ptr<Connection> m_connection;
    bool m_connected = false;
    QString m_initial;
    QString m_employeeCode;
    QString m_serverName;
    QString m_userId;
    QString m_serverPassword;
};

} // namespace lab::session
