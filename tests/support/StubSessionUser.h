#pragma once

#include "Components.h"

#include <QString>
#include <memory>
#include <optional>

namespace labtest {

// A logged-in session for tests of the windows: the values the windows and the report runner
// read from the session component, settable, and the reads of the employee code counted.
class StubSessionUser final : public lab::ISessionUser {
public:
    QString initials = QStringLiteral("TU");
    QString employeeCode = QStringLiteral("EMP-0042");
    QString serverName = QStringLiteral("(local)");
    QString userId = QStringLiteral("labuser");
    QString password;
    int employeeCodeReads = 0;

    void setPasswordDeptCode(const QString&) override {}
    void sethwndParentForm(std::int32_t) override {}
    void ShowMain() override {}
    std::optional<bool> Connected() override { return true; }
    std::shared_ptr<lab::Connection> sqlconnection() override { return {}; }
    QString Initial() override { return initials; }
    QString EmployeeCode() override {
        ++employeeCodeReads;
        return employeeCode;
    }
    QString ServerName() override { return serverName; }
    QString UserId() override { return userId; }
    QString serverpassword() override { return password; }
};

} // namespace labtest
