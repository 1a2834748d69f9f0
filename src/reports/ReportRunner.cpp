#include "ReportRunner.h"

#include "AppState.h"
#include "ComponentRegistry.h"
#include "Modal.h"
#include "ReportEngine.h"
#include "frmReportViewer.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace lab {

namespace {

// Releases the application-wide report when the scope ends, however it ends. Used where
// an operation must not leave a report behind (a failed preparation, every output).
class ReleaseCurrentReportOnExit {
public:
    ReleaseCurrentReportOnExit() = default;
    ReleaseCurrentReportOnExit(const ReleaseCurrentReportOnExit&) = delete;
    ReleaseCurrentReportOnExit& operator=(const ReleaseCurrentReportOnExit&) = delete;
    ~ReleaseCurrentReportOnExit() {
        if (m_armed)
            AppState().CurrentReport.reset();
    }
    void disarm() { m_armed = false; }

private:
    bool m_armed = true;
};

constexpr std::int16_t OpenOnTemporaryCopy = 1;

// The highest index of the value list, as the 16-bit counter the parameter walk uses.
std::int16_t highestIndex(const QStringList& values) {
    const qsizetype highest = values.size() - 1;
    if (highest > std::numeric_limits<std::int16_t>::max())
        throw ReportError(QStringLiteral("Too many report parameter values (%1); a report takes "
                                         "at most %2.")
                              .arg(values.size())
                              .arg(int(std::numeric_limits<std::int16_t>::max()) + 1));
    return static_cast<std::int16_t>(highest);
}

// DATABASE.owner.object -> databaseName.owner.object (everything from the first "." kept).
QString relocated(const IReportDatabaseTable& table, const QString& location,
                  const QString& databaseName) {
    const qsizetype dot = location.indexOf(u'.');
    if (dot < 0)
        throw ReportError(QStringLiteral("The report table \"%1\" has the location \"%2\", which "
                                         "names no database; it cannot be moved to %3.")
                              .arg(table.Name(), location, databaseName));
    return databaseName + location.mid(dot);
}

} // namespace

void PrepareReport(const QString& templatePath, const QString& databaseName,
                   const QStringList& values) {
    // 1.
    const std::int16_t highest = highestIndex(values);

    // 2.
    AppState().CurrentReport.reset();

    // Until the preparation has gone through, a failure leaves no report behind.
    ReleaseCurrentReportOnExit releaseOnFailure;

    // 3.
    auto application =
        ComponentRegistry::instance().createAs<IReportApplication>(progid::ReportApplication);
    AppState().CurrentReport = application->OpenReport(templatePath, OpenOnTemporaryCopy);
    const std::shared_ptr<IReportDocument> report = AppState().CurrentReport;
    if (!report)
        throw ReportError(
            QStringLiteral("The report engine did not open \"%1\".").arg(templatePath));

    // 4.
    report->setReportTitle(AppState().HospitalCompany);

    // 5.
    std::vector<std::shared_ptr<IReportDatabaseTable>> tables = report->DatabaseTables();
    for (const auto& table : tables) {
        if (!table)
            continue;
        table->setLocation(relocated(*table, table->Location(), databaseName));

        // Read at this moment, in this order; nothing is kept.
        const auto user = AppState().CurrentUser;
        if (!user)
            throw ReportError(QStringLiteral("No user is logged in; the report cannot log on to "
                                             "the database."));
        const QString serverName = user->ServerName();
        const QString userId = user->UserId();
        const QString password = user->serverpassword();
        table->SetLogOnInfo(serverName, databaseName, userId, password);
    }

    // 6.
    std::vector<std::shared_ptr<IReportParameterField>> fields;
    if (highest >= 0) {
        fields = report->ParameterFields();
        std::int16_t counter = 0;
        for (const auto& field : fields) {
            if (counter > highest)
                break;
            if (field)
                field->AddCurrentValue(values.at(counter));
            ++counter;
        }
    }

    // 7.
    fields.clear();
    tables.clear();
    application.reset();
    releaseOnFailure.disarm();
}

void OutputReport(bool ShowGroupTree, const QString& caption, bool DirectPrint) {
    // The report is released when this returns, whatever happens on the way.
    ReleaseCurrentReportOnExit release;

    const std::shared_ptr<IReportDocument> report = AppState().CurrentReport;
    if (!report)
        throw ReportError(QStringLiteral("There is no prepared report to %1.")
                              .arg(DirectPrint ? QStringLiteral("print") : QStringLiteral("show")));

    if (DirectPrint) {
        report->setDisplayProgressDialog(false);
        report->PrintOut(false);
        return;
    }

    auto window = std::make_unique<frmReportViewer>();
    // Both settings before the caption: the caption set sets the viewer up with them.
    window->setShowGroupTree(ShowGroupTree);
    window->setDirectPrint(DirectPrint);
    window->setCaption(caption);
    window->rptViewer1()->Zoom(1);
    Modal::exec(window.get());
    // The window releases CurrentReport as it closes or goes.
    window.reset();
}

} // namespace lab
