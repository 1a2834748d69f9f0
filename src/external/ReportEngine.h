#pragma once

// Interfaces of the report engine: its application object, the report document it opens,
// the report's database tables and parameter fields, and its viewer control.

#include "ComponentRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace lab {

// A failure of the report engine: a template that cannot be read or parsed, a table that cannot
// be reached or whose query fails (the database's description included), a printer that is not
// there. description() says what went wrong and where (for templates "<file>:<line>:<col>: ...").
class ReportError : public ComponentError {
public:
    using ComponentError::ComponentError;
};

namespace progid {
inline const QString ReportApplication = QStringLiteral("Lumen.ReportApplication");
inline const QString ReportViewer = QStringLiteral("Lumen.ReportViewer");
} // namespace progid

class IReportDatabaseTable {
public:
    virtual ~IReportDatabaseTable() = default;
    virtual QString Name() const = 0;
    // Dotted location, database first: DATABASE.owner.object
    virtual QString Location() const = 0;
    virtual void setLocation(const QString& location) = 0;
    // Used when the report runs: the table is read through a connection made with these.
    virtual void SetLogOnInfo(const QString& serverName, const QString& databaseName,
                              const QString& userId, const QString& password) = 0;
};

class IReportParameterField {
public:
    virtual ~IReportParameterField() = default;
    virtual QString Name() const = 0;
    // The value becomes the field's value when the report runs.
    virtual void AddCurrentValue(const QString& value) = 0;
};

class IReportDocument {
public:
    virtual ~IReportDocument() = default;
    // The report-level text setting (templates show it as the report title).
    virtual QString ReportTitle() const = 0;
    virtual void setReportTitle(const QString& title) = 0;
    // The report's own tables and parameter fields, in the template's order.
    virtual std::vector<std::shared_ptr<IReportDatabaseTable>> DatabaseTables() = 0;
    virtual std::vector<std::shared_ptr<IReportParameterField>> ParameterFields() = 0;
    // The option switched off before a direct print: whether printing shows its progress.
    virtual void setDisplayProgressDialog(bool display) = 0;
    // Prints at once on the default printer (promptUser false) or after the print dialog.
    virtual void PrintOut(bool promptUser) = 0;
    // Runs the report (if it has not run yet) and writes it as PDF to `path`.
    virtual void ExportToPdf(const QString& path) = 0;
    virtual int PageCount() = 0;
};

class IReportApplication : public virtual Component {
public:
    // openMethod 1: work on a temporary copy of the template file.
    virtual std::shared_ptr<IReportDocument> OpenReport(const QString& path,
                                                        std::int16_t openMethod) = 0;
};

// The viewer control that the preview window embeds.
class IReportViewer : public virtual Component {
public:
    virtual QWidget* widget() = 0;
    virtual void setReportSource(std::shared_ptr<IReportDocument> report) = 0;
    // Zoom: 1 fits the page width, 2 the whole page, 25..400 a percentage.
    virtual void Zoom(std::int16_t level) = 0;
    virtual void setDisplayGroupTree(bool display) = 0;
    virtual void setEnableGroupTree(bool enable) = 0;
    virtual void ViewReport() = 0;
    virtual void PrintReport() = 0;
    // The handled event: raised when the user presses the viewer's print button. Its argument
    // tells the viewer whether to go on with its own printing; the preview window ignores it.
    virtual void setPrintButtonClicked(std::function<void(bool& useDefault)> handler) = 0;
};

} // namespace lab
