#pragma once

// The report engine's application object and report document (the automation objects the
// program drives through ReportEngine.h).

#include "ReportEngine.h"
#include "ReportLayout.h"
#include "ReportTemplate.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

namespace lab::report {

// The administrator's print-to-file setting: when set (here, or by the environment variable
// LAB_REPORT_PRINT_TO_PDF), every print of a report writes that PDF file instead of going to
// a printer, and no print dialog is shown. An empty path restores real printing.
void setPrinterOverride(const QString& pdfPath);
QString printerOverride();

class ReportDocument final : public IReportDocument,
                             public std::enable_shared_from_this<ReportDocument> {
public:
    struct TableState {
        QString location;
        bool loggedOn = false;
        QString server, database, user, password; // password: memory only, never shown
    };
    struct State {
        Template tpl;
        QString displayName; // the template file as the caller named it
        std::vector<TableState> tables;
        std::vector<std::optional<QString>> parameterValues;
        QString title;
        bool displayProgress = true;
        std::shared_ptr<const LaidOutReport> laidOut; // null until run, reset by any change
    };

    // Opens `path` (open method 1: a temporary copy of it). Raises ReportError.
    static std::shared_ptr<ReportDocument> open(const QString& path, std::int16_t openMethod);

    ~ReportDocument() override;

    QString ReportTitle() const override;
    void setReportTitle(const QString& title) override;
    std::vector<std::shared_ptr<IReportDatabaseTable>> DatabaseTables() override;
    std::vector<std::shared_ptr<IReportParameterField>> ParameterFields() override;
    void setDisplayProgressDialog(bool display) override;
    bool DisplayProgressDialog() const { return m_state->displayProgress; }
    void PrintOut(bool promptUser) override;
    void ExportToPdf(const QString& path) override;
    int PageCount() override;

    // Runs the queries and lays the report out, unless that has been done since the last
    // change. Raises ReportError.
    std::shared_ptr<const LaidOutReport> run();
    const Template& reportTemplate() const { return m_state->tpl; }
    QString fileName() const { return m_state->displayName; }

    // Paints the whole report into a printer that is already set up; used by PrintOut and the
    // viewer.
    void printTo(QPrinter& printer);

private:
    ReportDocument();
    std::shared_ptr<State> m_state;
    class TempCopy;
    std::unique_ptr<TempCopy> m_copy;
};

// Writes a laid-out report as PDF; the file is replaced only when it has been written fully.
void writePdf(const LaidOutReport& report, const QString& path);

class ReportApplication final : public IReportApplication {
public:
    std::shared_ptr<IReportDocument> OpenReport(const QString& path,
                                                std::int16_t openMethod) override;
};

} // namespace lab::report
