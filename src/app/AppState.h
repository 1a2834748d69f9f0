#pragma once

// The application-wide record (`modMain`'s state): one per process, from start-up to exit.

#include "Components.h"
#include "Connection.h"
#include "ReportEngine.h"

#include <QString>

#include <memory>

namespace lab {

struct AppStateData {
    std::shared_ptr<ISessionUser> CurrentUser;
    std::shared_ptr<Connection> LabConnection;
    std::shared_ptr<ICodeSearch> CodeSearch;
    QString HospitalCompany;
    QString HospitalAddress;
    QString HospitalTitle;
    QString HospitalTinNo;
    QString MtsServerName;
    QString EntryDateFrom;
    QString EntryDateTo;
    QString EntryYear;
    QString EntryDivision;
    QString EntrySemester;
    std::shared_ptr<IReportDocument> CurrentReport;
};

// The one AppState of the process.
AppStateData& AppState();

// Back to the initial values (tests start every case from here).
void resetAppState();

} // namespace lab
