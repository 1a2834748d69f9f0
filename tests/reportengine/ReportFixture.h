#pragma once

// A fresh data folder for the report engine's tests, with fixture tables of the tests' own, and
// helpers to write templates and read rendered reports back as text.

#include "Connection.h"
#include "ReportDocument.h"
#include "TempDataFolder.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace enginetest {

class DataFolder {
public:
    DataFolder();
    QString path() const { return m_path; }
    // True when the folder was built from the schema scripts (the real views are there).
    bool hasSchema() const { return m_schema != nullptr; }
    // Runs SQL on the folder (fixture tables live in Laboratory and Patient_Data).
    void exec(const QString& sql, const QStringList& parameters = {}) const;
    std::shared_ptr<lab::Connection> connect() const;

private:
    std::unique_ptr<labtest::TempDataFolder> m_schema;
    QTemporaryDir m_dir;
    QString m_path;
};

// Templates written into a temporary folder.
class Templates {
public:
    QString write(const QString& name, const QString& xml);
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Opens a template and logs every table on to `dataFolder`, then sets `values` in order.
std::shared_ptr<lab::report::ReportDocument> openReport(const QString& templatePath,
                                                        const QString& dataFolder,
                                                        const QStringList& values = {},
                                                        const QString& title = QString());

// Exports the report to PDF and reads every page's text back.
QStringList pdfPages(lab::IReportDocument& report);
QStringList pdfFilePages(const QString& pdfPath);

} // namespace enginetest
