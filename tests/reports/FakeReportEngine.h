#pragma once

// Stand-ins for the report engine and the session component. Each records every call it
// receives, in order, in one shared log, so that a test can check what the report runner
// and the preview window did and in which order.

#include "Components.h"
#include "ReportEngine.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace fake {

// The one call log of the process.
QStringList& calls();
// Entries of the log that start with `prefix`.
QStringList callsStartingWith(const QString& prefix);

// What a template "contains": its tables' locations and its parameter fields, and the
// failures to stage.
struct Template {
    QStringList tableLocations;  // one table per entry, named tb0, tb1, ...
    QStringList fieldNames;      // parameter fields in the template's order
    QString refuseLogOnFor;      // table name whose SetLogOnInfo fails
    int rejectValueAtField = -1; // field index whose AddCurrentValue fails
    bool failPrintOut = false;
};

class Table : public lab::IReportDatabaseTable {
public:
    Table(QString name, QString location, bool refuseLogOn)
        : m_name(std::move(name)), m_location(std::move(location)), m_refuseLogOn(refuseLogOn) {}
    QString Name() const override { return m_name; }
    QString Location() const override;
    void setLocation(const QString& location) override;
    void SetLogOnInfo(const QString& serverName, const QString& databaseName, const QString& userId,
                      const QString& password) override;
    QString location() const { return m_location; }

private:
    QString m_name;
    QString m_location;
    bool m_refuseLogOn;
};

class Field : public lab::IReportParameterField {
public:
    Field(QString name, bool reject) : m_name(std::move(name)), m_reject(reject) {}
    QString Name() const override { return m_name; }
    void AddCurrentValue(const QString& value) override;
    QStringList values;

private:
    QString m_name;
    bool m_reject;
};

class Document : public lab::IReportDocument {
public:
    Document(int id, const Template& t);
    ~Document() override;
    QString ReportTitle() const override { return m_title; }
    void setReportTitle(const QString& title) override;
    std::vector<std::shared_ptr<lab::IReportDatabaseTable>> DatabaseTables() override;
    std::vector<std::shared_ptr<lab::IReportParameterField>> ParameterFields() override;
    void setDisplayProgressDialog(bool display) override;
    void PrintOut(bool promptUser) override;
    void ExportToPdf(const QString& path) override;
    int PageCount() override { return 1; }

    int id() const { return m_id; }
    std::vector<std::shared_ptr<Table>> tables;
    std::vector<std::shared_ptr<Field>> fields;

private:
    int m_id;
    QString m_title;
    bool m_failPrintOut;
};

class Application : public lab::IReportApplication {
public:
    Application();
    ~Application() override;
    std::shared_ptr<lab::IReportDocument> OpenReport(const QString& path,
                                                     std::int16_t openMethod) override;
};

class Viewer : public lab::IReportViewer {
public:
    Viewer();
    ~Viewer() override;
    QWidget* widget() override { return m_widget; }
    void setReportSource(std::shared_ptr<lab::IReportDocument> report) override;
    void Zoom(std::int16_t level) override;
    void setDisplayGroupTree(bool display) override;
    void setEnableGroupTree(bool enable) override;
    void ViewReport() override;
    void PrintReport() override;
    void setPrintButtonClicked(std::function<void(bool& useDefault)> handler) override;

    // The user presses the viewer's print button.
    void pressPrintButton();

    bool failView = false;
    bool failPrint = false;

private:
    QPointer<QWidget> m_widget;
    std::shared_ptr<lab::IReportDocument> m_source;
    std::function<void(bool&)> m_handler;
};

class Session : public lab::ISessionUser {
public:
    void setPasswordDeptCode(const QString&) override {}
    void sethwndParentForm(std::int32_t) override {}
    void ShowMain() override {}
    std::optional<bool> Connected() override { return true; }
    std::shared_ptr<lab::Connection> sqlconnection() override { return {}; }
    QString Initial() override { return QStringLiteral("JD"); }
    QString EmployeeCode() override { return QStringLiteral("E100"); }
    // With numbered set, each read returns the value followed by the read's number
    // ("SRV-1", "SRV-2", ...), which shows when a value was read.
    QString ServerName() override;
    QString UserId() override;
    QString serverpassword() override;

    QString server = QStringLiteral("LABSRV");
    QString user = QStringLiteral("reportuser");
    QString password = QStringLiteral("s3cret");
    bool numbered = false;

private:
    int m_serverReads = 0;
};

// The engine's state, shared by the fakes: templates by path, and every object created.
struct Engine {
    QHash<QString, Template> templates;
    std::vector<std::weak_ptr<Application>> applications;
    std::vector<std::weak_ptr<Document>> documents;
    std::vector<std::weak_ptr<Viewer>> viewers;
    bool failNextViewerView = false;
    bool failNextViewerPrint = false;
    int nextDocumentId = 1;
};
Engine& engine();

// Registers the fake application object and viewer control under the engine's names, with
// a fresh engine state and an empty call log.
void install();
void uninstall();

} // namespace fake
