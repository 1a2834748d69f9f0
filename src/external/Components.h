#pragma once

// Interfaces of the outside components the program drives. Member names are the components'
// own; a property `X` is read with `X()` and written with `setX(...)`.

#include "ComponentRegistry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace lab {

class Connection;

namespace progid {
inline const QString SessionUser = QStringLiteral("VARNOK_USER.clsCurrentUser");
inline const QString PatientSearch = QStringLiteral("Pellomar.clsPatientSearch");
inline const QString CodeSearch = QStringLiteral("Quiventa.clsCodeSearch");
inline const QString LabExams = QStringLiteral("Rastolin.clslabexams");
inline const QString SoverethMain = QStringLiteral("Sovereth.clsMain");
inline const QString ResultViewer = QStringLiteral("tavrulen.labresultviewer");
} // namespace progid

// The hospital's session component: logs the user in and hands out the one connection.
class ISessionUser : public virtual Component {
public:
    virtual void setPasswordDeptCode(const QString& code) = 0;
    // Native handle of the window that owns the login dialog.
    virtual void sethwndParentForm(std::int32_t hwnd) = 0;
    // Runs the login; returns when the user has logged in or given up.
    virtual void ShowMain() = 0;
    // True exactly when a user is logged in and the connection is open; may be null.
    virtual std::optional<bool> Connected() = 0;
    // The same open connection at every read.
    virtual std::shared_ptr<Connection> sqlconnection() = 0;
    virtual QString Initial() = 0;
    virtual QString EmployeeCode() = 0;
    virtual QString ServerName() = 0;
    virtual QString UserId() = 0;
    virtual QString serverpassword() = 0;
};

// Pellomar.clsPatientSearch
class IPatientSearch : public virtual Component {
public:
    virtual void InitConnection(const QString& connectionString, QString& mtsServerName) = 0;
};

// Quiventa.clsCodeSearch
class ICodeSearch : public virtual Component {
public:
    virtual void setMTS_Server(const QString& server) = 0;
    virtual void Initialize_Classes() = 0;
    virtual void setCompanyName(const QString& name) = 0;
    virtual void setSearchMode(bool mode) = 0;
    virtual void setConnection(std::shared_ptr<Connection> connection) = 0;
};

// Rastolin.clslabexams: created and released at start-up, no calls.
class ILabExams : public virtual Component {};

// Sovereth.clsMain: created and released at start-up, no calls.
class ISoverethMain : public virtual Component {};

// tavrulen.labresultviewer: shows a patient's laboratory results.
class IResultViewer : public virtual Component {
public:
    virtual void setIdNumber(const QString& admissionNumber) = 0;
    virtual void setUserId(const QString& employeeCode) = 0;
    virtual void setCSNumber(const QString& chargeSlip) = 0;
    virtual void setViewMode(const QString& mode) = 0;
    virtual void Show_Results() = 0;
};

} // namespace lab
