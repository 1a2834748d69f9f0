/*
 * Opens a report template, lets the caller set its log-ons, table locations, parameters and title,
 * then queries the databases and prints the result or writes it as PDF. What can change sits in
 * one State, which the document shares with the table and parameter objects it gives out. Output
 * goes through run(), which fetches one RecordSet per table, passes them to layOut() and keeps the
 * laid-out pages; a setter that affects the output drops them, so the next output queries again.
 * Tables must be logged on before the first run. Log-on and query errors are turned into a
 * ReportError that names template and table.
 */
#include "ReportDocument.h"

#include "Connection.h"
#include "Modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace lab::report {

namespace {

// The setting lives in a function-local static, so it holds for the whole process and is
// constructed on first use.
QString& overrideSetting() {
    static QString path;
    return path;
}

// A location split into its parts; every part is a plain name, so that it can go into SQL.
struct Location {
    QString database, owner, object;
};

// Splits at the first dot and at the last dot of the rest. "LAB.dbo.Exams" gives LAB, dbo and
// Exams; "LAB..Exams" and "LAB.Exams" both give an empty owner. With more dots, as in "A.b.c.D",
// the owner becomes "b.c", which the name pattern refuses.
Location parseLocation(const QString& location, const QString& table) {
    const qsizetype first = location.indexOf(u'.');
    if (first < 0)
        throw lab::ReportError(
            QStringLiteral("The location '%1' of table %2 has no '.': a location is a dotted "
                           "name DATABASE.owner.object.")
                .arg(location, table));
    Location l;
    l.database = location.left(first).trimmed();
    const QString rest = location.mid(first + 1);
    const qsizetype last = rest.lastIndexOf(u'.');
    l.owner = last >= 0 ? rest.left(last).trimmed() : QString();
    l.object = rest.mid(last + 1).trimmed();
    // Brackets come off before the names are checked, because run() adds the quoting that suits
    // the database itself.
    auto strip = [](QString& s) {
        if (s.startsWith(u'[') && s.endsWith(u']'))
            s = s.mid(1, s.size() - 2);
    };
    strip(l.database);
    strip(l.owner);
    strip(l.object);
    // The pattern admits no quote, bracket, dot or blank. run() relies on this when it puts the
    // names between quotes or brackets without escaping them.
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_$#@]*$)"));
    const bool ok = name.match(l.database).hasMatch() && name.match(l.object).hasMatch() &&
                    (l.owner.isEmpty() || name.match(l.owner).hasMatch());
    if (!ok)
        throw lab::ReportError(QStringLiteral("The location '%1' of table %2 is not a name of "
                                              "the form DATABASE.owner.object.")
                                   .arg(location, table));
    return l;
}

// An ODBC attribute value, braced when it holds characters that mean something in a
// connection string, so that a value can never add attributes of its own.
QString odbcValue(const QString& v) {
    if (!v.contains(u';') && !v.contains(u'{') && !v.contains(u'}') && !v.contains(u'=') &&
        v.trimmed() == v)
        return v;
    // Inside braces a closing brace is written twice. The value a;b} therefore becomes {a;b}}},
    // where the last brace ends the value. Values with outer blanks are braced too, so that the
    // blanks are kept.
    QString escaped = v;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// Replaces {table}, {?Name} and @Name (a declared parameter) outside quoted text and comments;
// every parameter becomes a bound '?' with its value appended to `binds`.
QString bindQuery(const Query& q, const QString& tableSql, const Template& tpl,
                  const QStringList& values, QStringList* binds, const QString& file,
                  const QString& table) {
    const QString& sql = q.sql;
    QString out;
    out.reserve(sql.size() + 32);
    // Parameter names are compared without regard to case. The index found is also the position in
    // `values`, which must be in the order of the template's parameters.
    auto paramIndex = [&](const QString& name) {
        for (int p = 0; p < tpl.parameters.size(); ++p)
            if (tpl.parameters[p].name.compare(name, Qt::CaseInsensitive) == 0)
                return p;
        return -1;
    };
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        // A quoted run is copied unchanged, so a {table} or @Name inside a string or a quoted
        // identifier stays plain text.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // A doubled quote does not end the run: 'it''s' is passed over as one string.
                    // Brackets are left out of this rule and end at the first ].
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j stops at n, so the cap makes the copy end with the text,
            // and the main loop then ends as well.
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        // A line comment is copied up to its line break; the break itself goes through the
        // ordinary copy at the end of the loop.
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'{') {
            const qsizetype end = sql.indexOf(u'}', i);
            // Without a closing brace `inner` stays empty, neither test below matches, and the
            // brace is copied like any other character.
            const QString inner = end > i ? sql.mid(i + 1, end - i - 1).trimmed() : QString();
            if (inner.compare(u"table"_qs, Qt::CaseInsensitive) == 0) {
                out += tableSql;
                i = end + 1;
                continue;
            }
            if (inner.startsWith(u'?')) {
                const int p = paramIndex(inner.mid(1).trimmed());
                if (p < 0)
                    throw lab::ReportError(
                        QStringLiteral("%1:%2:%3: the query of table %4 refers to an unknown "
                                       "parameter '%5'")
                            .arg(file)
                            .arg(q.pos.line)
                            .arg(q.pos.column)
                            .arg(table, inner.mid(1).trimmed()));
                // Placeholders are matched by position, so the value is appended at the moment its
                // '?' is written. A parameter used twice is bound twice.
                out += u'?';
                *binds << values.value(p);
                i = end + 1;
                continue;
            }
        }
        // The name is the longest run of letters, digits and underscores, so @DateFrom is not read
        // as a parameter named Date. An undeclared name is copied as it stands, since it may
        // belong to the SQL itself, whereas an unknown {?Name} raises an error.
        if (c == u'@') {
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
                ++j;
            const int p = paramIndex(sql.mid(i + 1, j - i - 1));
            if (j > i + 1 && p >= 0) {
                out += u'?';
                *binds << values.value(p);
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

void setPrinterOverride(const QString& pdfPath) {
    overrideSetting() = pdfPath;
}

// A path set in the program wins over the environment variable, which is read again at each call
// as long as no path is set.
QString printerOverride() {
    if (!overrideSetting().isEmpty())
        return overrideSetting();
    return qEnvironmentVariable("LAB_REPORT_PRINT_TO_PDF");
}

// --- the automation objects of tables and parameter fields ---------------------------------

namespace {

// Refers to one table by its index, which is the same in the template's table list and in
// State::tables. It shares ownership of the State, so it stays usable after the document is gone,
// and two objects for the same table see the same settings.
class TableObject final : public IReportDatabaseTable {
public:
    TableObject(std::shared_ptr<ReportDocument::State> s, int i) : m_s(std::move(s)), m_i(i) {}
    QString Name() const override { return m_s->tpl.tables[m_i].name; }
    QString Location() const override { return table().location; }
    void setLocation(const QString& location) override {
        // Called for its exception alone: a bad location is refused before anything changes, so
        // the table keeps its old location and the kept layout stays.
        parseLocation(location, Name()); // refuses a location that cannot be used
        table().location = location;
        m_s->laidOut.reset();
    }
    void SetLogOnInfo(const QString& server, const QString& database, const QString& user,
                      const QString& password) override {
        auto& t = table();
        // Nothing is connected here. The values are stored, and a wrong server or password shows
        // up as an error in run().
        t.loggedOn = true;
        t.server = server;
        t.database = database;
        t.user = user;
        t.password = password;
        m_s->laidOut.reset();
    }

private:
    ReportDocument::TableState& table() const { return m_s->tables[std::size_t(m_i)]; }
    std::shared_ptr<ReportDocument::State> m_s;
    int m_i;
};

// Sets one parameter by index in the shared State. A second call replaces the first value; it does
// not build a list.
class ParameterObject final : public IReportParameterField {
public:
    ParameterObject(std::shared_ptr<ReportDocument::State> s, int i) : m_s(std::move(s)), m_i(i) {}
    QString Name() const override { return m_s->tpl.parameters[m_i].name; }
    void AddCurrentValue(const QString& value) override {
        m_s->parameterValues[std::size_t(m_i)] = value;
        m_s->laidOut.reset();
    }

private:
    std::shared_ptr<ReportDocument::State> m_s;
    int m_i;
};

} // namespace

// --- the document ---------------------------------------------------------------------------

class ReportDocument::TempCopy {
public:
    // QTemporaryDir removes the folder and the copied template when it is destroyed, so the copy
    // lives exactly as long as the document that owns it.
    QTemporaryDir dir;
};

ReportDocument::ReportDocument() : m_state(std::make_shared<State>()) {}
// Defined here, where TempCopy is a complete type; std::unique_ptr needs that to delete it, and
// the header merely declares the class.
ReportDocument::~ReportDocument() = default;

std::shared_ptr<ReportDocument> ReportDocument::open(const QString& path, std::int16_t openMethod) {
    // The constructor is private, so std::make_shared cannot reach it and the object is created
    // with new.
    std::shared_ptr<ReportDocument> doc(new ReportDocument());
    QString readFrom = path;
    const QFileInfo info(path);
    if (!info.exists())
        throw lab::ReportError(
            QStringLiteral("%1: the template cannot be opened: the file does not exist.")
                .arg(path));
    if (!info.isFile())
        throw lab::ReportError(
            QStringLiteral("%1: the template cannot be opened: it is not a file.").arg(path));
    if (openMethod == 1) {
        doc->m_copy = std::make_unique<TempCopy>();
        if (!doc->m_copy->dir.isValid())
            throw lab::ReportError(
                QStringLiteral("%1: no temporary folder for the template's copy: %2")
                    .arg(path, doc->m_copy->dir.errorString()));
        readFrom = doc->m_copy->dir.filePath(info.fileName());
        QFile source(path);
        if (!source.copy(readFrom))
            throw lab::ReportError(QStringLiteral("%1: the template cannot be opened: %2")
                                       .arg(path, source.errorString()));
    }
    State& s = *doc->m_state;
    s.displayName = path;
    // The text is read from the copy if there is one, but the original path goes along as the name
    // to show, so messages do not point into the temporary folder.
    s.tpl = parseTemplateFile(readFrom, path);
    // Both vectors get their size once, here. The table and parameter objects keep plain indexes
    // into them, so they must not shrink later.
    s.tables.resize(std::size_t(s.tpl.tables.size()));
    for (int i = 0; i < s.tpl.tables.size(); ++i)
        s.tables[std::size_t(i)].location = s.tpl.tables[i].location;
    s.parameterValues.resize(std::size_t(s.tpl.parameters.size()));
    return doc;
}

QString ReportDocument::ReportTitle() const {
    return m_state->title;
}
void ReportDocument::setReportTitle(const QString& title) {
    m_state->title = title;
    m_state->laidOut.reset();
}

std::vector<std::shared_ptr<IReportDatabaseTable>> ReportDocument::DatabaseTables() {
    // Each call makes new objects over the same State, in template order. Holding on to an old one
    // is fine, because nothing is stored in the object but its index.
    std::vector<std::shared_ptr<IReportDatabaseTable>> out;
    for (int i = 0; i < int(m_state->tables.size()); ++i)
        out.push_back(std::make_shared<TableObject>(m_state, i));
    return out;
}

std::vector<std::shared_ptr<IReportParameterField>> ReportDocument::ParameterFields() {
    std::vector<std::shared_ptr<IReportParameterField>> out;
    for (int i = 0; i < int(m_state->parameterValues.size()); ++i)
        out.push_back(std::make_shared<ParameterObject>(m_state, i));
    return out;
}

void ReportDocument::setDisplayProgressDialog(bool display) {
    // The layout is kept, as this flag has no influence on the pages.
    m_state->displayProgress = display;
}

// Queries the tables in template order and lays them out. A repeated call without a change returns
// the same pages, with the same data and the same print time, and does not touch the database.
std::shared_ptr<const LaidOutReport> ReportDocument::run() {
    State& s = *m_state;
    if (s.laidOut)
        return s.laidOut;

    // A parameter that was never given a value becomes a null string here. The list keeps template
    // order, which bindQuery() and the layout use as index.
    QStringList values;
    for (const auto& v : s.parameterValues)
        values << v.value_or(QString());

    // Tables logged on alike share one connection for the run.
    QHash<QString, std::shared_ptr<Connection>> connections;
    std::vector<RecordSet> data;
    data.reserve(s.tables.size());
    for (int i = 0; i < int(s.tables.size()); ++i) {
        const TableDef& def = s.tpl.tables[i];
        const TableState& t = s.tables[std::size_t(i)];
        // The location is parsed again at this point, since one that came from the template has
        // not passed through setLocation().
        const Location loc = parseLocation(t.location, def.name);
        if (!t.loggedOn)
            throw lab::ReportError(
                QStringLiteral("%1: table %2 has not been logged on to a database.")
                    .arg(s.displayName, def.name));
        // The separator character keeps the parts apart: without it, server "ab" with database "c"
        // and server "a" with database "bc" would share a key and thus a connection.
        const QString key =
            t.server + QChar(0x1f) + t.database + QChar(0x1f) + t.user + QChar(0x1f) + t.password;
        std::shared_ptr<Connection> conn = connections.value(key);
        if (!conn) {
            try {
                // A server that names an existing folder is opened as an embedded database;
                // anything else is taken for a server reached through ODBC.
                const QFileInfo folder(t.server);
                if (!t.server.isEmpty() && folder.isDir()) {
                    conn = Connection::openEmbedded(t.server);
                } else {
                    // arg() with several strings fills all places in one pass, so a password that
                    // contains %1 is not itself expanded.
                    const QString odbc =
                        QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;UID=%3;PWD=%4;")
                            .arg(odbcValue(t.server), odbcValue(t.database), odbcValue(t.user),
                                 odbcValue(t.password));
                    conn = Connection::openOdbc(odbc, true);
                }
                if (!t.database.isEmpty())
                    conn->setDefaultDatabase(t.database);
            } catch (const DbError& e) {
                // The message has places for server, database and user, but none for the password.
                throw lab::ReportError(
                    QStringLiteral("%1: table %2 cannot log on to server %3 (database %4, user "
                                   "%5): %6")
                        .arg(s.displayName, def.name, t.server, t.database, t.user,
                             e.description()));
            }
            // Stored once log-on and default database have both succeeded, so a half-prepared
            // connection is not reused.
            connections.insert(key, conn);
        }

        const bool embedded = conn->backend() == Connection::Backend::Embedded;
        const QString dialect = embedded ? u"sqlite"_qs : u"sqlserver"_qs;
        // The embedded form has no place for the owner and drops it. For a server, LAB.dbo.Exams
        // becomes [LAB].[dbo].[Exams], and an empty owner gives [LAB]..[Exams].
        const QString tableSql =
            embedded
                ? QStringLiteral("\"%1\".\"%2\"").arg(loc.database, loc.object)
                : QStringLiteral("[%1].%2[%3]")
                      .arg(loc.database,
                           loc.owner.isEmpty() ? u"."_qs : QStringLiteral("[%1].").arg(loc.owner),
                           loc.object);
        Query query;
        // A query written for this dialect is preferred, then one without a dialect. The loops do
        // not stop at a match, so of several equal candidates the last one counts.
        bool found = false;
        for (const Query& q : def.queries)
            if (q.dialect == dialect) {
                query = q;
                found = true;
            }
        if (!found)
            for (const Query& q : def.queries)
                if (q.dialect.isEmpty()) {
                    query = q;
                    found = true;
                }
        if (!found && !def.queries.isEmpty())
            throw lab::ReportError(QStringLiteral("%1:%2:%3: table %4 has no query for a %5 "
                                                  "database")
                                       .arg(s.displayName)
                                       .arg(def.pos.line)
                                       .arg(def.pos.column)
                                       .arg(def.name, dialect));
        // Reached when the template gives the table no queries at all: every column is fetched.
        // The text still goes through bindQuery(), which puts the real name in.
        if (!found) {
            query.sql = QStringLiteral("SELECT * FROM {table}");
            query.pos = def.pos;
        }
        QStringList binds;
        const QString sql =
            bindQuery(query, tableSql, s.tpl, values, &binds, s.displayName, def.name);
        try {
            // Results are appended in table order, because the layout finds a table's data by the
            // table's index.
            data.push_back(conn->query(sql, binds));
        } catch (const DbError& e) {
            throw lab::ReportError(QStringLiteral("%1: the query of table %2 (%3) failed: %4")
                                       .arg(s.displayName, def.name, t.location, e.description()));
        }
    }

    // The input points into the State and at the local `data`, so it is valid for the layOut()
    // call below and no longer.
    LayoutInput in;
    in.tpl = &s.tpl;
    in.tables = &data;
    in.parameterValues = values;
    in.reportTitle = s.title;
    in.printed = QDateTime::currentDateTime();
    // Assigned last: if a query or the layout throws, laidOut stays null and the next call starts
    // afresh.
    s.laidOut = std::make_shared<const LaidOutReport>(layOut(in));
    return s.laidOut;
}

int ReportDocument::PageCount() {
    return run()->pageCount();
}

void writePdf(const LaidOutReport& report, const QString& path) {
    // QSaveFile writes to a temporary file and puts it in place in commit(). An exception before
    // that leaves an existing PDF as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw lab::ReportError(
            QStringLiteral("The PDF file %1 cannot be written: %2").arg(path, file.errorString()));
    {
        // The inner block makes sure painter and writer are finished and destroyed before the file
        // is committed; the PDF's closing parts must be in the file by then.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("labinquiry report engine"));
        writer.setPageLayout(QPageLayout(
            QPageSize(report.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw lab::ReportError(QStringLiteral("The PDF file %1 cannot be written.").arg(path));
        paintPages(report, painter, writer, 0, report.pageCount() - 1);
        painter.end();
    }
    if (!file.commit())
        throw lab::ReportError(
            QStringLiteral("The PDF file %1 cannot be written: %2").arg(path, file.errorString()));
}

void ReportDocument::ExportToPdf(const QString& path) {
    writePdf(*run(), path);
}

void ReportDocument::printTo(QPrinter& printer) {
    const auto report = run();
    // With the full page on, the origin is the corner of the paper. The layout has already added
    // the template's margins, so the printer's own must not shift it.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(report->pageSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                    report->pageSize.width() > report->pageSize.height() ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait,
                    QMarginsF()));
    int from = 0, to = report->pageCount() - 1;
    // Printer pages count from 1 and layout pages from 0: pages 3 to 5 become indexes 2 to 4. A
    // last page before the first is raised to it, so one page is asked for.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = std::max(from, printer.toPage() - 1);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw lab::ReportError(
            QStringLiteral("The printer %1 cannot print the report.").arg(printer.printerName()));
    paintPages(*report, painter, printer, from, to);
    // For a printer, end() can still report a failure after all pages have been painted, hence
    // this second check.
    if (!painter.end())
        throw lab::ReportError(
            QStringLiteral("Printing the report on %1 failed.").arg(printer.printerName()));
}

void ReportDocument::PrintOut(bool promptUser) {
    // The report is run first, so a query error appears before a print dialog opens, and the
    // dialog can offer the real number of pages.
    const auto report = run();
    const QString toFile = printerOverride();
    if (!toFile.isEmpty()) {
        writePdf(*report, toFile);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (promptUser) {
        QPrintDialog dialog(&printer);
        dialog.setMinMax(1, std::max(1, report->pageCount()));
        if (Modal::exec(&dialog) != QDialog::Accepted)
            return; // the user chose not to print
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            throw lab::ReportError(QStringLiteral(
                "No printer is installed: the report cannot be printed. Install a printer and "
                "make it the default printer."));
        printer.setPrinterName(info.printerName());
    }
    if (!printer.isValid())
        throw lab::ReportError(
            QStringLiteral("The printer %1 cannot be used.").arg(printer.printerName()));
    printTo(printer);
}

std::shared_ptr<IReportDocument> ReportApplication::OpenReport(const QString& path,
                                                               std::int16_t openMethod) {
    return ReportDocument::open(path, openMethod);
}

} // namespace lab::report
