/*
 * Lets window tests run without a real report engine by writing what a report is given into one
 * process-wide log. registerFakeEngine puts factories for the application and the viewer into the
 * component registry. OpenReport appends a log entry and returns a document that knows this entry
 * by its index, as do the table and the fields it creates. Tests set failOpen or fieldCount before
 * a report is opened and read the entries afterwards, so a document is usable just as long as the
 * log it was opened under is kept.
 */
#include "Fakes.h"

#include <QWidget>

namespace fakes {

EngineLog& engine() {
    static EngineLog log;
    return log;
}

namespace {

class Table : public lab::IReportDatabaseTable {
public:
    Table(std::size_t report, QString location) : m_report(report), m_location(location) {}
    QString Name() const override { return QStringLiteral("vwRequestFormPrint"); }
    QString Location() const override { return m_location; }
    // Each assignment is appended, so a test sees how often the table was moved as well as where
    // to. The location given to the constructor is not logged.
    void setLocation(const QString& location) override {
        m_location = location;
        engine().reports[m_report].locations << location;
    }
    void SetLogOnInfo(const QString&, const QString&, const QString&, const QString&) override {}

private:
    // An index and not a reference, because a later push_back may move the entries in memory.
    std::size_t m_report;
    QString m_location;
};

class Field : public lab::IReportParameterField {
public:
    Field(std::size_t report, int index) : m_report(report), m_index(index) {}
    QString Name() const override { return QStringLiteral("Param%1").arg(m_index + 1); }
    void AddCurrentValue(const QString& value) override {
        QStringList& values = engine().reports[m_report].values;
        // Fields may be set in any order: setting index 2 first gives three entries, the first two
        // null. A second value for the same field replaces the first.
        while (values.size() <= m_index)
            values << QString();
        values[m_index] = value;
    }

private:
    std::size_t m_report;
    int m_index;
};

class Document : public lab::IReportDocument {
public:
    explicit Document(std::size_t report) : m_report(report) {
        m_tables.push_back(
            std::make_shared<Table>(report, QStringLiteral("OLDLAB.dbo.vwRequestFormPrint")));
        // The count is read at opening time; the default of 18 gives Param1 to Param18.
        for (int i = 0; i < engine().fieldCount; ++i)
            m_fields.push_back(std::make_shared<Field>(report, i));
    }
    QString ReportTitle() const override { return engine().reports[m_report].title; }
    void setReportTitle(const QString& title) override { engine().reports[m_report].title = title; }
    std::vector<std::shared_ptr<lab::IReportDatabaseTable>> DatabaseTables() override {
        return m_tables;
    }
    std::vector<std::shared_ptr<lab::IReportParameterField>> ParameterFields() override {
        return m_fields;
    }
    void setDisplayProgressDialog(bool) override {}
    void PrintOut(bool) override {}
    void ExportToPdf(const QString&) override {}
    int PageCount() override { return 1; }

private:
    std::size_t m_report;
    std::vector<std::shared_ptr<lab::IReportDatabaseTable>> m_tables;
    std::vector<std::shared_ptr<lab::IReportParameterField>> m_fields;
};

class Application : public lab::IReportApplication {
public:
    std::shared_ptr<lab::IReportDocument> OpenReport(const QString& path, std::int16_t) override {
        // Checked before the entry is added, so a refused opening leaves no trace in the log.
        if (engine().failOpen)
            throw lab::ReportError(QStringLiteral("%1: the template cannot be read.").arg(path));
        engine().reports.push_back({path, {}, {}, {}});
        return std::make_shared<Document>(engine().reports.size() - 1);
    }
};

class Viewer : public lab::IReportViewer {
public:
    QWidget* widget() override {
        // Created at the first request; later calls return the same widget.
        if (!m_widget)
            m_widget = new QWidget;
        return m_widget;
    }
    void setReportSource(std::shared_ptr<lab::IReportDocument>) override {}
    void Zoom(std::int16_t) override {}
    void setDisplayGroupTree(bool) override {}
    void setEnableGroupTree(bool) override {}
    void ViewReport() override {}
    void PrintReport() override {}
    void setPrintButtonClicked(std::function<void(bool&)>) override {}

private:
    QWidget* m_widget = nullptr; // owned by the preview window once placed in it
};

} // namespace

void registerFakeEngine() {
    auto& registry = lab::ComponentRegistry::instance();
    registry.registerComponent(lab::progid::ReportApplication,
                               [] { return std::make_shared<Application>(); });
    registry.registerComponent(lab::progid::ReportViewer,
                               [] { return std::make_shared<Viewer>(); });
}

} // namespace fakes
