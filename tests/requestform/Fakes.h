#pragma once

// Stand-ins for the session component and the report engine. The engine fake records what
// each opened report was given (template path, title, tables' locations, parameter values).

#include "Components.h"
#include "ReportEngine.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace fakes {

class User : public lab::ISessionUser {
public:
    QString employeeCode = QStringLiteral("EMP-0042");
    int employeeCodeReads = 0;

    void setPasswordDeptCode(const QString&) override {}
    void sethwndParentForm(std::int32_t) override {}
    void ShowMain() override {}
    std::optional<bool> Connected() override { return true; }
    std::shared_ptr<lab::Connection> sqlconnection() override { return {}; }
    QString Initial() override { return QStringLiteral("MT"); }
    QString EmployeeCode() override {
        ++employeeCodeReads;
        return employeeCode;
    }
    QString serverName = QStringLiteral("(local)");
    QString ServerName() override { return serverName; }
    QString UserId() override { return QStringLiteral("labuser"); }
    QString serverpassword() override { return QStringLiteral("not-shown"); }
};

// What one opened report received.
struct OpenedReport {
    QString path;
    QString title;
    QStringList values; // the parameter fields' values, in the fields' order
    QStringList locations;
};

struct EngineLog {
    std::vector<OpenedReport> reports;
    int fieldCount = 18;
    bool failOpen = false; // OpenReport raises the engine's error
    int previewsShown = 0;
    QStringList previewCaptions;
};
EngineLog& engine();

// Registers the fake application object and viewer control under the engine's names.
void registerFakeEngine();

} // namespace fakes
