/*
 * Builds the data folder the report tests run against, writes their templates, opens reports on
 * that folder and turns finished PDFs back into text. A test usually fills tables through
 * DataFolder::exec, saves XML with Templates::write, hands both paths to openReport and compares
 * what pdfPages returns. Parameters and table locations may still be changed on the opened
 * document, because each pdfPages call exports it again. Setup problems end the run through
 * qFatal, while an unreadable PDF comes back as a marker text that the comparison then shows.
 */
#include "ReportFixture.h"

#include "Installation.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryFile>
#include <QTest>
#include <sqlite3.h>

namespace enginetest {

namespace {

// The smallest folder the embedded backend accepts: both databases and the procedure catalog.
void buildBareFolder(const QString& path) {
    QDir().mkpath(path);
    for (const char* file : {"laboratory.sqlite", "patient_data.sqlite"}) {
        sqlite3* db = nullptr;
        const QByteArray name = QDir(path).filePath(QString::fromLatin1(file)).toUtf8();
        if (sqlite3_open(name.constData(), &db) != SQLITE_OK)
            qFatal("cannot create %s", name.constData());
        const char* sql = qstrcmp(file, "laboratory.sqlite") == 0
                              ? "CREATE TABLE lab_procedures(name TEXT, parameters TEXT);"
                                "CREATE TABLE lab_procedure_steps(procedure TEXT, step INTEGER,"
                                " sql TEXT);"
                              : "CREATE TABLE tbHospitalInfo(Company TEXT);";
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

} // namespace

DataFolder::DataFolder() {
    try {
        m_schema = std::make_unique<labtest::TempDataFolder>();
        m_path = m_schema->path();
    } catch (const lab::admin::AdminError&) {
        // The schema scripts are not there (yet): the engine's tests only need the backend to
        // accept the folder and their own fixture tables.
        m_schema.reset();
        // The reset above covers path() throwing after the assignment: hasSchema() must not say
        // true for a bare folder.
        m_path = QDir(m_dir.path()).filePath(QStringLiteral("data"));
        buildBareFolder(m_path);
    }
}

std::shared_ptr<lab::Connection> DataFolder::connect() const {
    return lab::Connection::openEmbedded(m_path);
}

void DataFolder::exec(const QString& sql, const QStringList& parameters) const {
    // Opens a connection for this one statement; it is released when the line ends.
    connect()->execute(sql, parameters);
}

QString Templates::write(const QString& name, const QString& xml) {
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(xml.toUtf8());
    // The file is closed, and so flushed, as f leaves scope, before the caller can open it.
    return path;
}

std::shared_ptr<lab::report::ReportDocument> openReport(const QString& templatePath,
                                                        const QString& dataFolder,
                                                        const QStringList& values,
                                                        const QString& title) {
    auto doc = lab::report::ReportDocument::open(templatePath, 1);
    // Null means "leave the title alone"; an empty but non-null title is still set.
    if (!title.isNull())
        doc->setReportTitle(title);
    for (const auto& t : doc->DatabaseTables())
        t->SetLogOnInfo(dataFolder, QStringLiteral("LABORATORY"), QStringLiteral("user"),
                        QStringLiteral("pw"));
    const auto fields = doc->ParameterFields();
    // Stops at the shorter list: three fields and one value set just the first field.
    for (std::size_t i = 0; i < fields.size() && i < std::size_t(values.size()); ++i)
        fields[i]->AddCurrentValue(values[int(i)]);
    return doc;
}

QStringList pdfFilePages(const QString& pdfPath) {
    QPdfDocument pdf;
    if (pdf.load(pdfPath) != QPdfDocument::Error::None)
        return {QStringLiteral("<the PDF cannot be read>")};
    QStringList pages;
    for (int i = 0; i < pdf.pageCount(); ++i)
        pages << pdf.getAllText(i).text();
    return pages;
}

QStringList pdfPages(lab::IReportDocument& report) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("out.pdf"));
    // The folder goes away on return, so the text is read before that.
    report.ExportToPdf(path);
    return pdfFilePages(path);
}

} // namespace enginetest
