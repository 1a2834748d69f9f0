// The report engine: templates, parameters, relocation and log-on, pagination and groups,
// errors, the viewer control, rptrender and the two logbook templates.

#include "ComponentRegistry.h"
#include "Installation.h"
#include "Modal.h"
#include "Platform.h"
#include "ReportDocument.h"
#include "ReportEngineRegistration.h"
#include "ReportFixture.h"
#include "ReportViewer.h"
#include "ScriptedMessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPdfDocument>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace enginetest;
using lab::ReportError;

namespace {

// A template around the given parts; the one table reads tbRpt in LABORATORY.
QString report(const QString& body, const QString& parameters = QString(),
               const QString& tables =
                   QStringLiteral("<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"/>")) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n<report size=\"9\">\n"
                          "<page size=\"A4\" margin=\"36\"/>\n"
                          "<parameters>%1</parameters>\n<tables>%2</tables>\n%3\n</report>\n")
        .arg(parameters, tables, body);
}

// Runs f and returns the description of the ComponentError it throws, or a null string when f
// returns normally. A missing error therefore fails the calling test by itself, as a null string
// contains none of the words looked for. Exceptions of other kinds pass through.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const lab::ComponentError& e) {
        return e.description();
    }
    return QString();
}

// The logbook templates are read from the source tree, not from a copy beside the test program, so
// LAB_SOURCE_DIR has to name the folder that holds "templates".
QString sourceFile(const QString& relative) {
    return QDir(qEnvironmentVariable("LAB_SOURCE_DIR")).filePath(relative);
}

// Counts strongly red pixels of a rendered page.
int redPixels(const QString& pdfPath) {
    // Renders just the first page, at 595 by 842 pixels. An A4 page measures about as many points,
    // so one pixel stands for roughly one point and the counts can be compared between reports of
    // the same layout.
    QPdfDocument pdf;
    pdf.load(pdfPath);
    const QImage img = pdf.render(0, QSize(595, 842)).convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Black text (0, 0, 0) fails the red test and white paper (255, 255, 255) the green
            // one. A half-faded glyph edge such as (255, 128, 128) is left out too, so the count
            // covers the solid part of the letters.
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

} // namespace

// Runs the engine through one data folder, m_data, that the whole run shares: initTestCase creates
// it with the table tbRpt, a test inserts its rows, and cleanup empties tbRpt again. Qt Test calls
// a slot ending in _data first and then repeats the slot of the same name for every row it added.
// Tables that tests create in Patient_Data outlast them, so those tests clear or drop such tables
// before use.
class tst_ReportEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void registersBothComponents();

    void parameterValuesInOrder_data();
    void parameterValuesInOrder();
    void reportTitleIsShown();
    void valuesArePrintedLiterally();
    void parametersAreBoundNotPasted();
    void laterChangesRunTheReportAgain();

    void relocationRunsTheNewLocation();
    void locationWithoutDotFails();
    void tableWithoutLogOnFails();
    void logOnToAServerKeepsThePasswordOut();

    void thousandsOfRowsPaginate();
    void groupsHaveHeadersAndFooters();
    void groupHeaderRepeatsOnANewPage();
    void emptyResultStillPrintsHeaders();
    void highlightWhenMarksFlaggedRows();
    void suppressIfEmpty();
    void growingTextPushesTheNextRowDown();
    void formats_data();
    void formats();

    void templateErrorsNameFileAndLine_data();
    void templateErrorsNameFileAndLine();
    void unknownFieldIsNamed();
    void failingQueryCarriesTheDatabaseDescription();
    void missingTemplateFails();
    void openMethodOneWorksOnACopy();

    void printOutWithoutPrinterFails();
    void printOutToTheAdministratorsFile();

    void viewerPagesThroughTheReport();
    void viewerZoom();
    void viewerGroupTree();
    void viewerPrintButtonRaisesTheHandledEvent_data();
    void viewerPrintButtonRaisesTheHandledEvent();
    void viewerSurvivesAHandlerThatDestroysIt();
    void viewerSavesAsPdf();
    void viewerReportsAFailingReport();

    void rptrenderExitCodes_data();
    void rptrenderExitCodes();

    void perPatientLogbook();
    void perPatientLogbookAgainstTheSchema();
    void crossmatchLogbook();

private:
    void fillRows(const DataFolder& data, int rows, int groupSize = 0);
    // Held by pointer because the folder is built in initTestCase, after the process-wide settings
    // are made; a plain member would be built together with the test object.
    std::unique_ptr<DataFolder> m_data;
    // One folder serves the whole run. Writing a name a second time replaces the earlier file, so
    // a test that needs two templates at once must give them different names.
    Templates m_templates;
};

void tst_ReportEngine::initTestCase() {
    // Test mode moves Qt's standard locations to separate test folders, so code that stores files
    // there leaves the user's own files alone. It has to be on before such code first runs.
    QStandardPaths::setTestModeEnabled(true);
    // A value inherited from the shell would send PrintOut to a file, and
    // printOutWithoutPrinterFails would then wait for an error that does not come.
    qunsetenv("LAB_REPORT_PRINT_TO_PDF");
    m_data = std::make_unique<DataFolder>();
    // No column has a default, so a test that inserts only Id and Name leaves NULL in Grp, Flag
    // and Note, while fillRows stores empty strings in Flag and Note.
    m_data->exec(QStringLiteral("CREATE TABLE Laboratory.tbRpt(Id INTEGER, Grp TEXT, Name TEXT, "
                                "Flag TEXT, Note TEXT)"));
}

// Qt Test calls this after each test and after each data row, also when the test failed. The hooks
// that tests install capture their local variables by reference, so a hook left in place would
// point at variables that are gone. The printer override is cleared for the same reason: its file
// lies in a temporary folder of the test that set it.
void tst_ReportEngine::cleanup() {
    lab::Modal::setHook({});
    lab::MessageBoxService::setResponder({});
    lab::report::setPrinterOverride(QString());
    m_data->exec(QStringLiteral("DELETE FROM Laboratory.tbRpt"));
}

// Rows Id 1..rows, Name "Row <id>", groups of groupSize rows named G001, G002, ...
void tst_ReportEngine::fillRows(const DataFolder& data, int rows, int groupSize) {
    // The casts are needed because the parameters arrive as strings: in SQLite an integer sorts
    // before any text, so with text bound "i < ?1" would hold for every i and the recursion would
    // not end. Group numbers come from integer division: with groupSize 3, row 4 gives (4 - 1) / 3
    // + 1 = 2, hence G002. A groupSize of 0 leaves Grp empty. The first row is produced before the
    // limit is tested, so rows must be at least 1.
    data.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < CAST(?1 AS INTEGER)) "
                             "INSERT INTO Laboratory.tbRpt(Id, Grp, Name, Flag, Note) "
                             "SELECT i, CASE WHEN CAST(?2 AS INTEGER) > 0 "
                             "THEN printf('G%03d', (i - 1) / CAST(?2 AS INTEGER) + 1) ELSE '' END,"
                             " 'Row ' || i, '', '' FROM n"),
              {QString::number(rows), QString::number(groupSize)});
}

void tst_ReportEngine::registersBothComponents() {
    // The registry is local and filled by registerReportEngine alone, so the test cannot pass on a
    // registration made elsewhere in the process.
    lab::ComponentRegistry registry;
    lab::registerReportEngine(registry);
    QVERIFY(registry.createAs<lab::IReportApplication>(lab::progid::ReportApplication));
    auto viewer = registry.createAs<lab::IReportViewer>(lab::progid::ReportViewer);
    // The pointer is tested before widget() is called on it, so a failed creation ends in a test
    // failure and not in a crash.
    QVERIFY(viewer && viewer->widget());
}

// --- parameters ------------------------------------------------------------------------------

void tst_ReportEngine::parameterValuesInOrder_data() {
    // Each row holds the values given to openReport and the line expected on the page. Values go
    // to A, B and C by position: the single value "a" fills A and leaves B and C printed as
    // nothing, and with five values openReport stops after the third because there are no more
    // fields.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three") << QStringList{"a", "b", "c"} << "A=[a] B=[b] C=[c]";
    QTest::newRow("fewer values leave fields empty") << QStringList{"a"} << "A=[a] B=[] C=[]";
    QTest::newRow("no values") << QStringList{} << "A=[] B=[] C=[]";
    QTest::newRow("surplus values ignored")
        << QStringList{"a", "b", "c", "d", "e"} << "A=[a] B=[b] C=[c]";
}

void tst_ReportEngine::parameterValuesInOrder() {
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    // The empty table list keeps the database out of this test: nothing has to be queried for a
    // report header that shows parameters only.
    const QString path = m_templates.write(
        "params.RPT",
        report("<report-header height=\"20\"><text x=\"0\" y=\"0\" width=\"400\" height=\"14\">"
               "A=[{?A}] B=[{?B}] C=[{?C}]</text></report-header>",
               "<parameter name=\"A\"/><parameter name=\"B\"/><parameter name=\"C\"/>", ""));
    auto doc = openReport(path, m_data->path(), values);
    const auto names = doc->ParameterFields();
    QCOMPARE(names.size(), std::size_t(3));
    QCOMPARE(names[0]->Name(), QString("A"));
    QCOMPARE(names[2]->Name(), QString("C"));
    // value(0) gives an empty string when there are no pages, where an index would assert, so a
    // report without output shows up as a failed check.
    QVERIFY2(pdfPages(*doc).value(0).contains(expected), qPrintable(pdfPages(*doc).value(0)));
}

void tst_ReportEngine::reportTitleIsShown() {
    // There are no parameters and no tables, so the title can reach the page only through
    // setReportTitle and the {ReportTitle} placeholder in the page header.
    const QString path = m_templates.write(
        "title.RPT", report("<page-header height=\"20\"><text x=\"0\" y=\"0\" width=\"400\" "
                            "height=\"14\">{ReportTitle}</text></page-header>",
                            "", ""));
    auto doc = openReport(path, m_data->path(), {}, "ST. BRIGID MEDICAL CENTER");
    QCOMPARE(doc->ReportTitle(), QString("ST. BRIGID MEDICAL CENTER"));
    QVERIFY(pdfPages(*doc).value(0).contains("ST. BRIGID MEDICAL CENTER"));
}

void tst_ReportEngine::valuesArePrintedLiterally() {
    // A value holding the template's own syntax (or XML's) is text, never a placeholder.
    m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name) VALUES (1, '{?B} & <b>{PageNumber}')");
    // The value of A itself contains {?B}, and B holds "bee": replacing placeholders one after
    // another would turn the inner {?B} into "bee" as well. Name does the same test for data that
    // comes from a table. The doubled braces are the template's way to print a single brace, so
    // {{braces}} comes out as {braces}.
    const QString path = m_templates.write(
        "literal.RPT",
        report("<detail height=\"14\"><text x=\"0\" y=\"0\" width=\"400\" height=\"12\">"
               "name={Name}</text></detail>"
               "<report-footer height=\"14\"><text x=\"0\" y=\"0\" width=\"400\" height=\"12\">"
               "A={?A} B={?B} {{braces}}</text></report-footer>",
               "<parameter name=\"A\"/><parameter name=\"B\"/>"));
    auto doc = openReport(path, m_data->path(), {"<&{?B}", "bee"});
    const QString text = pdfPages(*doc).value(0);
    QVERIFY2(text.contains("A=<&{?B} B=bee {braces}"), qPrintable(text));
    QVERIFY2(text.contains("name={?B} & <b>{PageNumber}"), qPrintable(text));
}

void tst_ReportEngine::parametersAreBoundNotPasted() {
    fillRows(*m_data, 3);
    // The parameter occurs in three forms: as {?N}, as @N and once more inside an SQL comment,
    // where it must do no harm. The newline after the comment is needed, since without it ORDER BY
    // would belong to the comment.
    const QString path = m_templates.write(
        "bound.RPT",
        report("<detail height=\"14\"><field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Name\"/></detail>",
               "<parameter name=\"N\"/>",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} WHERE Name = {?N} OR Name = @N -- {?N} in a comment\n"
               "ORDER BY Id</query></table>"));
    auto doc = openReport(path, m_data->path(), {"Row 2"});
    QString text = pdfPages(*doc).value(0);
    QVERIFY(text.contains("Row 2"));
    QVERIFY(!text.contains("Row 1"));
    // Pasted into the SQL text between quotes, this value would make the condition true for every
    // row and print all three. Bound as a value it is compared as one odd name, matches no row,
    // and the page holds no "Row" at all.
    doc->ParameterFields()[0]->AddCurrentValue("x' OR '1'='1");
    text = pdfPages(*doc).value(0);
    QVERIFY2(!text.contains("Row"), qPrintable(text));
}

void tst_ReportEngine::laterChangesRunTheReportAgain() {
    fillRows(*m_data, 2);
    const QString path = m_templates.write(
        "rerun.RPT",
        report("<report-header height=\"14\"><text x=\"0\" y=\"0\" width=\"200\" height=\"12\">"
               "P={?P}</text></report-header>",
               "<parameter name=\"P\"/>"));
    auto doc = openReport(path, m_data->path(), {"first"});
    QVERIFY(pdfPages(*doc).value(0).contains("P=first"));
    // Despite its name, AddCurrentValue replaces the value set before. The document has already
    // been laid out once by the export above, so the new value must also make it drop that result;
    // otherwise the second PDF would still say P=first.
    doc->ParameterFields()[0]->AddCurrentValue("second");
    QVERIFY(pdfPages(*doc).value(0).contains("P=second"));
}

// --- tables: relocation and log-on ------------------------------------------------------------

void tst_ReportEngine::relocationRunsTheNewLocation() {
    m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name) VALUES (1, 'from LABORATORY')");
    // Cleanup does not touch Patient_Data, so the table may be left from earlier use: it is
    // created only if absent and then emptied. Both databases hold a row with Id 1 but a different
    // Name, and the printed name tells which one was read.
    m_data->exec("CREATE TABLE IF NOT EXISTS Patient_Data.tbRpt(Id INTEGER, Name TEXT)");
    m_data->exec("DELETE FROM Patient_Data.tbRpt");
    m_data->exec("INSERT INTO Patient_Data.tbRpt(Id, Name) VALUES (1, 'from PATIENT_DATA')");
    const QString path = m_templates.write(
        "reloc.RPT",
        report("<detail height=\"14\"><field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Name\"/></detail>",
               "", "<table name=\"tbRpt\" location=\"OLDLAB.dbo.tbRpt\"/>"));

    // Where the template points, there is no such database.
    auto doc = openReport(path, m_data->path());
    // Opening and logging on succeed even though OLDLAB does not exist. The location is first used
    // when the report runs, and PageCount forces that run.
    const QString failure = errorOf([&] { doc->PageCount(); });
    QVERIFY2(failure.contains("OLDLAB"), qPrintable(failure));

    // The table object stays tied to its document: the locations set through it below change what
    // the next export reads.
    auto table = doc->DatabaseTables().at(0);
    QCOMPARE(table->Location(), QString("OLDLAB.dbo.tbRpt"));
    table->setLocation("LABORATORY.dbo.tbRpt");
    QCOMPARE(table->Location(), QString("LABORATORY.dbo.tbRpt"));
    QVERIFY(pdfPages(*doc).value(0).contains("from LABORATORY"));

    // By now the report has run successfully, so this move also checks that a finished result is
    // not used again for the old location.
    table->setLocation("PATIENT_DATA.dbo.tbRpt");
    const QString text = pdfPages(*doc).value(0);
    QVERIFY(text.contains("from PATIENT_DATA"));
    QVERIFY(!text.contains("from LABORATORY"));
}

void tst_ReportEngine::locationWithoutDotFails() {
    const QString path = m_templates.write("nodot.RPT", report(""));
    auto doc = openReport(path, m_data->path());
    auto table = doc->DatabaseTables().at(0);
    // A location needs at least one dot between database and table name. The refused call must
    // leave the old value in place, which the comparison after it checks.
    QString failure = errorOf([&] { table->setLocation("LABORATORY"); });
    QVERIFY2(failure.contains("'LABORATORY'") && failure.contains("no '.'"), qPrintable(failure));
    QCOMPARE(table->Location(), QString("LABORATORY.dbo.tbRpt"));
    // Here the dots are present but SQL follows the table name. A table name cannot be bound the
    // way a value can, so the location has to be refused for its characters.
    failure = errorOf([&] { table->setLocation("LABORATORY.dbo.tbRpt; DROP TABLE x"); });
    QVERIFY2(failure.contains("not a name"), qPrintable(failure));

    const QString bad =
        m_templates.write("nodot2.RPT", report("", "", "\n<table name=\"t\" location=\"tbRpt\"/>"));
    // An undotted location in the template itself is found on opening, before any log-on, and the
    // message then carries file and line.
    failure = errorOf([&] { lab::report::ReportDocument::open(bad, 1); });
    QVERIFY2(failure.startsWith(bad + ":6:") && failure.contains("dotted"), qPrintable(failure));
}

void tst_ReportEngine::tableWithoutLogOnFails() {
    const QString path = m_templates.write("nologon.RPT", report(""));
    // Opened directly and not through openReport, because that helper logs every table on. The
    // error appears when PageCount runs the report and has to name the table concerned.
    auto doc = lab::report::ReportDocument::open(path, 1);
    const QString failure = errorOf([&] { doc->PageCount(); });
    QVERIFY2(failure.contains("tbRpt") && failure.contains("logged on"), qPrintable(failure));
}

void tst_ReportEngine::logOnToAServerKeepsThePasswordOut() {
    // A server name that is no folder is a SQL Server host, reached through FreeTDS.
    const QString path = m_templates.write("server.RPT", report(""));
    auto doc = lab::report::ReportDocument::open(path, 1);
    // The top-level domain "invalid" is reserved and never resolves, so connecting fails on any
    // machine. The password contains a semicolon, which separates settings in a connection string:
    // pasted in unescaped, it would be cut in two, and its parts could turn up in a message. The
    // error must name the server but not show the password's first part.
    doc->DatabaseTables().at(0)->SetLogOnInfo("nosuchhost.invalid", "LABORATORY", "labuser",
                                              "S3cret;PWD=x");
    const QString failure = errorOf([&] { doc->PageCount(); });
    QVERIFY2(failure.contains("nosuchhost.invalid"), qPrintable(failure));
    QVERIFY2(!failure.contains("S3cret"), qPrintable(failure));
}

// --- layout ----------------------------------------------------------------------------------

void tst_ReportEngine::thousandsOfRowsPaginate() {
    const int rows = 3000;
    fillRows(*m_data, rows);
    // The footer prints {TotalPages} on every page, the first included, so the number of pages has
    // to be known before page 1 can be finished.
    const QString path = m_templates.write(
        "many.RPT",
        report("<page-header height=\"20\"><text x=\"0\" y=\"0\" width=\"300\" height=\"14\">"
               "HEADER-LINE</text></page-header>"
               "<detail height=\"12\"><field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Name\"/></detail>"
               "<page-footer height=\"16\"><text x=\"0\" y=\"2\" width=\"300\" height=\"12\">"
               "Page {PageNumber} of {TotalPages}</text></page-footer>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT Id, Name "
               "FROM {table} ORDER BY Id</query></table>"));
    auto doc = openReport(path, m_data->path());
    const int count = doc->PageCount();
    // A4 less margins holds (841.89 - 72 - 20 - 16) / 12 rows a page.
    const int perPage = int((841.89 - 72 - 20 - 16) / 12);
    // 733.89 points divided by 12 is about 61.2, so 61 whole rows fit on a page. Adding perPage -
    // 1 before the division rounds up: (3000 + 60) / 61 gives 50 pages, where 49 full pages hold
    // 2989 rows and the last one the remaining 11.
    QCOMPARE(count, (rows + perPage - 1) / perPage);
    const QStringList pages = pdfPages(*doc);
    QCOMPARE(pages.size(), count);
    // Runs on across page breaks and is not reset for each page. A row that is lost, printed twice
    // or out of order at a break therefore fails with its own number.
    int expected = 1;
    static const QRegularExpression rowRe("Row (\\d+)");
    for (int p = 0; p < count; ++p) {
        const QString& text = pages[p];
        QCOMPARE(text.count("HEADER-LINE"), 1);
        QVERIFY2(text.contains(QString("Page %1 of %2").arg(p + 1).arg(count)), qPrintable(text));
        auto it = rowRe.globalMatch(text);
        while (it.hasNext()) {
            const int id = it.next().captured(1).toInt();
            QCOMPARE(id, expected);
            ++expected;
        }
    }
    // The loop compares only rows it finds, so rows missing at the very end would go unnoticed
    // without this check. After row 3000 the counter stands at 3001.
    QCOMPARE(expected, rows + 1);
}

void tst_ReportEngine::groupsHaveHeadersAndFooters() {
    fillRows(*m_data, 7, 3); // G001: 1-3, G002: 4-6, G003: 7
    // Header and footer print {Grp} and the footer also {GroupCount}, so a footer that took its
    // values from the first row of the next group would show the wrong name. The last group has no
    // following row to close it; the end of the data must do that, before the report footer is
    // printed.
    const QString path = m_templates.write(
        "groups.RPT",
        report("<group field=\"Grp\"><group-header height=\"14\"><text x=\"0\" y=\"0\" "
               "width=\"300\" height=\"12\">[head {Grp}]</text></group-header>"
               "<group-footer height=\"14\"><text x=\"0\" y=\"0\" width=\"300\" height=\"12\">"
               "[foot {Grp} n={GroupCount}]</text></group-footer></group>"
               "<detail height=\"12\"><text x=\"0\" y=\"0\" width=\"200\" height=\"12\">"
               "({Id})</text></detail>"
               "<report-footer height=\"14\"><text x=\"0\" y=\"0\" width=\"300\" height=\"12\">"
               "[total {RecordCount}]</text></report-footer>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} ORDER BY Id</query></table>"));
    auto doc = openReport(path, m_data->path());
    QString text = pdfPages(*doc).value(0);
    // Reading text back from a PDF puts spaces and line breaks where the positions suggest them.
    // Removing all white space leaves only the order of the bands to compare.
    text.remove(QRegularExpression("\\s+"));
    QCOMPARE(text, QString("[headG001](1)(2)(3)[footG001n=3][headG002](4)(5)(6)[footG002n=3]"
                           "[headG003](7)[footG003n=1][total7]"));
    // The laid-out result can be read without going through a PDF. Its groups are listed in
    // printing order, so index 1 is the second group, labelled with its field value.
    const auto laid = doc->run();
    QCOMPARE(int(laid->groups.size()), 3);
    QCOMPARE(laid->groups[1].label, QString("G002"));
}

void tst_ReportEngine::groupHeaderRepeatsOnANewPage() {
    // Rows 1 to 100 form G001 and rows 101 to 150 form G002. With 769.89 points between the
    // margins and a header of 14, 62 rows fit on page 1; page 2 repeats the G001 header for rows
    // 63 to 100 and then begins G002, which runs on to page 3.
    fillRows(*m_data, 150, 100);
    const QString path = m_templates.write(
        "repeat.RPT",
        report("<group field=\"Grp\"><group-header height=\"14\" repeat=\"true\"><text x=\"0\" "
               "y=\"0\" width=\"300\" height=\"12\">HEAD-{Grp}</text></group-header></group>"
               "<detail height=\"12\"><field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Name\"/></detail>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} ORDER BY Id</query></table>"));
    auto doc = openReport(path, m_data->path());
    const QStringList pages = pdfPages(*doc);
    QVERIFY(pages.size() >= 3);
    // Every page starts with the header of the group its first row belongs to.
    for (const QString& page : pages) {
        // The first word of the page is its topmost text. A page that began with a detail row
        // would give "Row" here and fail.
        const QString first = page.trimmed().section(QRegularExpression("\\s+"), 0, 0);
        QVERIFY2(first.startsWith("HEAD-G00"), qPrintable(page.left(80)));
    }
    // G001 covers pages 1 and 2, so its header appears twice: once where the group begins and once
    // as a repeat. More would mean that the header is also repeated within a page.
    QCOMPARE(pages.join(' ').count("HEAD-G001"), 2);
}

void tst_ReportEngine::emptyResultStillPrintsHeaders() {
    // Cleanup has left tbRpt empty, so the query gives no rows. The report must still produce one
    // page with its header and footer, and {TotalPages} must then be 1, not 0.
    const QString path = m_templates.write(
        "empty.RPT",
        report("<page-header height=\"20\"><text x=\"0\" y=\"0\" width=\"300\" height=\"14\">"
               "TITLE</text></page-header><detail height=\"12\"><field x=\"0\" y=\"0\" "
               "width=\"200\" height=\"12\" name=\"Name\"/></detail>"
               "<page-footer height=\"14\"><text x=\"0\" y=\"0\" width=\"300\" height=\"12\">"
               "Page {PageNumber} of {TotalPages}</text></page-footer>"));
    auto doc = openReport(path, m_data->path());
    QCOMPARE(doc->PageCount(), 1);
    const QString text = pdfPages(*doc).value(0);
    QVERIFY(text.contains("TITLE") && text.contains("Page 1 of 1"));
}

void tst_ReportEngine::highlightWhenMarksFlaggedRows() {
    // The condition lists the accepted values separated by a bar: H and L colour the row, while an
    // empty flag or N does not. Eight letters W at size 24 put plenty of ink on the page, so a
    // highlighted row lies far above the limit of 100 pixels.
    const QString path = m_templates.write(
        "flag.RPT", report("<detail height=\"30\" highlight-when=\"Flag=H|L\"><field x=\"0\" "
                           "y=\"0\" width=\"400\" height=\"28\" size=\"24\" name=\"Name\"/>"
                           "</detail>"));
    QTemporaryDir dir;
    // Prints a one-row report with the given flag and counts its red pixels. The table is emptied
    // first because cleanup runs only after the whole test, and the flag becomes part of the file
    // name so that each call writes its own PDF.
    auto render = [&](const QString& flag) {
        m_data->exec("DELETE FROM Laboratory.tbRpt");
        m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name, Flag) VALUES (1, 'WWWWWWWW', ?1)",
                     {flag});
        const QString out = dir.filePath(flag + "x.pdf");
        openReport(path, m_data->path())->ExportToPdf(out);
        return redPixels(out);
    };
    QCOMPARE(render(""), 0);
    QVERIFY(render("H") > 100);
    QVERIFY(render("L") > 100);
    QCOMPARE(render("N"), 0);
}

void tst_ReportEngine::suppressIfEmpty() {
    // The first row has a name but no note, the second a note but no name. The order matters for
    // the report footer, which looks at Name in the last row.
    m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name, Note) VALUES (1, 'A', ''), (2, '', 'n')");
    const QString path = m_templates.write(
        "suppress.RPT",
        report("<detail height=\"14\"><text x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "suppress-if-empty=\"true\">Note: {Note}</text><text x=\"200\" y=\"0\" "
               "width=\"100\" height=\"12\">row{Id}</text></detail>"
               "<report-footer height=\"14\" suppress-if-empty=\"Name\"><text x=\"0\" y=\"0\" "
               "width=\"200\" height=\"12\">LAST-NAMED</text></report-footer>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} ORDER BY Id</query></table>"));
    const QString text = pdfPages(*openReport(path, m_data->path())).value(0);
    // Suppressing the text has to drop the fixed label along with the empty field, so "Note:" may
    // appear for row 2 only. The other text in the same band must stay, which the check for row1
    // shows.
    QCOMPARE(text.count("Note:"), 1);
    QVERIFY(text.contains("Note: n"));
    QVERIFY(text.contains("row1") && text.contains("row2"));
    QVERIFY2(!text.contains("LAST-NAMED"), qPrintable(text)); // the last row has no name
}

void tst_ReportEngine::growingTextPushesTheNextRowDown() {
    // The note has 42 characters repeated four times, 168 in all, for a column 150 points wide. It
    // needs several lines, while its band is declared only 14 points high.
    m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name, Note) VALUES (1, 'first', ?1), "
                 "(2, 'second', 'short')",
                 {QString("a long remark that cannot fit on one line ").repeated(4)});
    const QString path = m_templates.write(
        "grow.RPT",
        report("<detail height=\"14\"><field x=\"0\" y=\"0\" width=\"60\" height=\"12\" "
               "name=\"Name\"/><field x=\"60\" y=\"0\" width=\"150\" height=\"12\" "
               "name=\"Note\" grow=\"true\"/></detail>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} ORDER BY Id</query></table>"));
    // run() gives the position of each item directly, which text read from a PDF would not.
    auto laid = openReport(path, m_data->path())->run();
    // The start value -1 makes the last comparison fail if "second" is not on the first page,
    // since a grown note adds more than 36 points to firstY.
    double firstY = -1, secondY = -1, noteHeight = 0;
    for (const auto& item : laid->pages.at(0)) {
        if (item.text == "first")
            firstY = item.rect.top();
        if (item.text == "second")
            secondY = item.rect.top();
        if (item.text.startsWith("a long remark"))
            noteHeight = item.rect.height();
    }
    QVERIFY(noteHeight > 3 * 12);
    // The next row must begin below the end of the note and not at the declared band height. With
    // the first row at 36 and a note 60 points high, the second may start at 96 at the earliest;
    // 36 + 14 = 50 would overlap.
    QVERIFY2(secondY >= firstY + noteHeight,
             qPrintable(QString("%1 %2 %3").arg(firstY).arg(secondY).arg(noteHeight)));
}

void tst_ReportEngine::formats_data() {
    // Each row pairs a stored text with a format and the expected print. A value that the format
    // cannot read is printed unchanged and raises no error, so "pending" survives a date format
    // and "<5" a number format.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // With AP in the pattern, hh counts twelve hours: 14:05 becomes 02:05 PM. Without it the same
    // letters would give 14.
    QTest::newRow("iso date and time") << "2005-03-01 14:05"
                                       << "date:MM/dd/yyyy hh:mm AP"
                                       << "03/01/2005 02:05 PM";
    QTest::newRow("iso date") << "2005-03-31"
                              << "date:dd MMM yyyy"
                              << "31 Mar 2005";
    QTest::newRow("with seconds and T") << "2005-12-01T08:09:10"
                                        << "date:HH:mm:ss"
                                        << "08:09:10";
    // Dates with slashes are read month first; 31 cannot be a month, so this value has only one
    // reading.
    QTest::newRow("us date") << "03/31/2005"
                             << "date:yyyy-MM-dd"
                             << "2005-03-31";
    QTest::newRow("not a date stays") << "pending"
                                      << "date:MM/dd/yyyy"
                                      << "pending";
    // February has no 30th. The value must stay as typed and not roll over into March.
    QTest::newRow("impossible date stays") << "2005-02-30"
                                           << "date:MM/dd/yyyy"
                                           << "2005-02-30";
    QTest::newRow("empty date") << ""
                                << "date:MM/dd/yyyy"
                                << "";
    QTest::newRow("decimals") << "3.14159"
                              << "number:2"
                              << "3.14";
    // The number after the first colon sets the decimals, and "grouped" adds separators between
    // thousands.
    QTest::newRow("grouped") << "1234567.5"
                             << "number:1:grouped"
                             << "1,234,567.5";
    QTest::newRow("not a number stays") << "<5"
                                        << "number:2"
                                        << "<5";
    QTest::newRow("upper") << "dela cruz"
                           << "upper"
                           << "DELA CRUZ";
}

void tst_ReportEngine::formats() {
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    m_data->exec("INSERT INTO Laboratory.tbRpt(Id, Name) VALUES (1, ?1)", {value});
    // The format becomes part of the XML, so it is escaped first; the value travels through the
    // database and needs no escaping, even for "<5". The square brackets around the field make an
    // empty result visible as [] and reveal stray spaces.
    const QString path = m_templates.write(
        "format.RPT", report(QString("<detail height=\"14\"><text x=\"0\" y=\"0\" width=\"400\" "
                                     "height=\"12\">[{Name|%1}]</text></detail>")
                                 .arg(format.toHtmlEscaped())));
    const QString text = pdfPages(*openReport(path, m_data->path())).value(0).trimmed();
    QCOMPARE(text, "[" + expected + "]");
}

// --- errors ----------------------------------------------------------------------------------

void tst_ReportEngine::templateErrorsNameFileAndLine_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");
    QTest::newRow("malformed xml") << "<report>\n<page size=\"A4\">\n</report>\n"
                                   << 3 << "tag mismatch";
    QTest::newRow("unknown element") << "<report>\n\n<pagee/>\n</report>" << 3 << "<pagee>";
    QTest::newRow("unknown attribute")
        << "<report>\n<page size=\"A4\" colour=\"red\"/>\n</report>" << 2 << "colour";
    QTest::newRow("bad length") << "<report>\n<detail height=\"ten\"/>\n</report>" << 2
                                << "'ten' is not a length";
    QTest::newRow("unknown parameter")
        << "<report>\n<report-header height=\"10\">\n<text x=\"0\" y=\"0\" width=\"9\" "
           "height=\"9\">{?Nope}</text>\n</report-header>\n</report>"
        << 3 << "unknown parameter 'Nope'";
    QTest::newRow("unclosed brace")
        << "<report>\n<report-header height=\"10\">\n\n<text x=\"0\" y=\"0\" width=\"9\" "
           "height=\"9\">{Name</text>\n</report-header>\n</report>"
        << 4 << "'{' without its '}'";
    QTest::newRow("query without its table")
        << "<report><tables>\n<table name=\"t\" location=\"A.dbo.t\">\n<query>SELECT 1</query>"
           "</table></tables></report>"
        << 3 << "{table}";
    QTest::newRow("not a report") << "<html/>" << 1 << "<report>";
    QTest::newRow("empty file") << "" << 1 << "";
}

void tst_ReportEngine::templateErrorsNameFileAndLine() {
    QFETCH(QString, xml);
    QFETCH(int, line);
    QFETCH(QString, what);
    const QString path = m_templates.write("broken.RPT", xml);
    const QString failure = errorOf([&] { lab::report::ReportDocument::open(path, 1); });
    // The message has to begin with path, colon, line, colon. A template that opens without an
    // error gives a null string and fails here.
    QVERIFY2(failure.startsWith(QString("%1:%2:").arg(path).arg(line)), qPrintable(failure));
    QVERIFY2(failure.contains(what), qPrintable(failure));
}

void tst_ReportEngine::unknownFieldIsNamed() {
    const QString path = m_templates.write(
        "unknownfield.RPT",
        report("<detail height=\"14\">\n<field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Nmae\"/></detail>"));
    // Opening succeeds, because the columns are known only once the query has run. The misspelt
    // name is therefore reported by PageCount, but still with the template's path in front.
    auto doc = openReport(path, m_data->path());
    const QString failure = errorOf([&] { doc->PageCount(); });
    // "Nmae" does not contain "Name", so the last condition is met only if the message also
    // mentions the column that does exist.
    QVERIFY2(failure.startsWith(path + ":") && failure.contains("unknown field 'Nmae'") &&
                 failure.contains("Name"),
             qPrintable(failure));
}

void tst_ReportEngine::failingQueryCarriesTheDatabaseDescription() {
    const QString path = m_templates.write(
        "badquery.RPT",
        report("", "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT Nope FROM "
               "{table}</query></table>"));
    auto doc = openReport(path, m_data->path());
    // The message must join the report's own information, the table name, with SQLite's
    // description of the cause.
    const QString failure = errorOf([&] { doc->ExportToPdf(m_templates.folder() + "/x.pdf"); });
    QVERIFY2(failure.contains("tbRpt") && failure.contains("no such column: Nope"),
             qPrintable(failure));
    // A failed export must not leave a file that could be taken for a finished report.
    QVERIFY(!QFile::exists(m_templates.folder() + "/x.pdf"));
}

void tst_ReportEngine::missingTemplateFails() {
    const QString path = m_templates.folder() + "/Missing.RPT";
    // Goes through ReportApplication, the object the registry hands out, and not straight to
    // ReportDocument, so the error is checked on that path as well.
    lab::report::ReportApplication app;
    const QString failure = errorOf([&] { app.OpenReport(path, 1); });
    QVERIFY2(failure.startsWith(path) && failure.contains("does not exist"), qPrintable(failure));
}

void tst_ReportEngine::openMethodOneWorksOnACopy() {
    const QString path = m_templates.write(
        "copy.RPT", report("<report-header height=\"14\"><text x=\"0\" y=\"0\" width=\"200\" "
                           "height=\"12\">ORIGINAL</text></report-header>"));
    lab::report::ReportApplication app;
    auto doc = app.OpenReport(path, 1);
    // The template is first overwritten with something that is no template and then deleted.
    // Printing "ORIGINAL" afterwards is possible only if the document needs nothing more from this
    // path once it is open.
    m_templates.write("copy.RPT", "not a template at all");
    QVERIFY(QFile::remove(path));
    // The document came from OpenReport and not from the openReport helper, so its tables have to
    // be logged on here. The data folder is accepted with an empty user and password.
    for (const auto& t : doc->DatabaseTables())
        t->SetLogOnInfo(m_data->path(), "LABORATORY", "", "");
    QVERIFY(pdfPages(*doc).value(0).contains("ORIGINAL"));
}

// --- printing --------------------------------------------------------------------------------

void tst_ReportEngine::printOutWithoutPrinterFails() {
    // With a default printer the call below would print a real page, so the test is left out on
    // such machines. It also needs the print-to-file variable unset and the override empty, which
    // initTestCase and cleanup see to.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    const QString path = m_templates.write("print.RPT", report(""));
    auto doc = openReport(path, m_data->path());
    const QString failure = errorOf([&] { doc->PrintOut(false); });
    QVERIFY2(failure.contains("No printer is installed"), qPrintable(failure));
}

void tst_ReportEngine::printOutToTheAdministratorsFile() {
    fillRows(*m_data, 2);
    const QString path = m_templates.write(
        "printfile.RPT", report("<detail height=\"14\"><field x=\"0\" y=\"0\" width=\"200\" "
                                "height=\"12\" name=\"Name\"/></detail>"));
    QTemporaryDir dir;
    const QString out = dir.filePath("printed.pdf");
    // Set before PrintOut, because the variable decides where the output goes. It is removed
    // straight after the call, as cleanup does not reset it and later print tests would be
    // affected.
    qputenv("LAB_REPORT_PRINT_TO_PDF", out.toLocal8Bit());
    auto doc = openReport(path, m_data->path());
    doc->setDisplayProgressDialog(false);
    bool dialogShown = false;
    // The hook stands in for showing a modal dialog and returns 0, the value of a rejected one. It
    // should not be called at all: PrintOut(true) would normally ask the user, but with the target
    // file fixed there is nothing to choose.
    lab::Modal::setHook([&](QWidget*) {
        dialogShown = true;
        return 0;
    });
    doc->PrintOut(true);
    qunsetenv("LAB_REPORT_PRINT_TO_PDF");
    QVERIFY(!dialogShown);
    QVERIFY(pdfFilePages(out).value(0).contains("Row 2"));
}

// --- the viewer control ----------------------------------------------------------------------

namespace {

// Keeps the document and the control that shows it together for one test. The widget is fetched
// from the control on every call and not stored, because it can be destroyed while the control
// lives on.
struct ViewerSetup {
    std::shared_ptr<lab::report::ReportDocument> doc;
    std::shared_ptr<lab::report::ReportViewerControl> control;
    lab::report::ReportViewerWidget* viewer() const { return control->viewer(); }
    // Finds a toolbar action by its object name and gives null for an unknown one. The tests use
    // the result unchecked, so renaming an action in the viewer breaks them.
    QAction* action(const char* name) const {
        return viewer()->findChild<QAction*>(QString::fromLatin1(name));
    }
};

} // namespace

// Leaves the control visible with its source set but the report not yet run: that happens in
// ViewReport, so even a template with a failing query gets through here. Size and show come first
// and pending events are handled last, so that zoom tests measure a viewport with its real size.
static ViewerSetup makeViewer(const QString& templatePath, const QString& data) {
    ViewerSetup s;
    s.doc = openReport(templatePath, data);
    s.control = std::make_shared<lab::report::ReportViewerControl>();
    s.control->widget()->resize(900, 700);
    s.control->widget()->show();
    s.control->setReportSource(s.doc);
    QCoreApplication::processEvents();
    return s;
}

// Writes the template that most viewer tests share. The rows are ordered by Id, which keeps the
// groups from fillRows together, and each group gets its entry in the tree.
static QString groupedTemplate(Templates& t) {
    return t.write(
        "viewer.RPT",
        report("<group field=\"Grp\"><group-header height=\"14\"><text x=\"0\" y=\"0\" "
               "width=\"300\" height=\"12\">{Grp}</text></group-header></group>"
               "<detail height=\"12\"><field x=\"0\" y=\"0\" width=\"200\" height=\"12\" "
               "name=\"Name\"/></detail>",
               "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT * FROM "
               "{table} ORDER BY Id</query></table>"));
}

void tst_ReportEngine::viewerPagesThroughTheReport() {
    // Four groups of 50 rows need 4 * 14 + 200 * 12 = 2456 points, more than three pages of
    // 769.89. At least three pages are required so that one exists with a neighbour on either
    // side.
    fillRows(*m_data, 200, 50);
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    s.control->ViewReport();
    const int n = s.viewer()->pageCount();
    QVERIFY(n >= 3);
    auto* label = s.viewer()->findChild<QLabel*>("lblPageNumber");
    QCOMPARE(label->text(), QString("Page 1 of %1").arg(n));
    QVERIFY(!s.action("actPreviousPage")->isEnabled());
    s.action("actNextPage")->trigger();
    QCOMPARE(label->text(), QString("Page 2 of %1").arg(n));
    s.action("actLastPage")->trigger();
    // currentPage() counts from 0 while the label counts from 1, so the last page is n - 1 here
    // and n in the label.
    QCOMPARE(s.viewer()->currentPage(), n - 1);
    QVERIFY(!s.action("actNextPage")->isEnabled());
    s.action("actNextPage")->trigger(); // stays on the last page
    QCOMPARE(s.viewer()->currentPage(), n - 1);
    s.action("actPreviousPage")->trigger();
    QCOMPARE(s.viewer()->currentPage(), n - 2);
    s.action("actFirstPage")->trigger();
    QCOMPARE(label->text(), QString("Page 1 of %1").arg(n));
    // The view paints the current page without failing.
    QVERIFY(!s.viewer()->grab().isNull());
}

void tst_ReportEngine::viewerZoom() {
    fillRows(*m_data, 10);
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    s.control->ViewReport();
    auto* scroll = s.viewer()->findChild<QScrollArea*>("scrPages");
    auto* page = scroll->widget();
    // True when the page fills the viewport's width and no horizontal scroll bar shows. Waiting
    // events are handled first, since a resize changes the widths only when its events arrive, and
    // two pixels are allowed for rounding.
    auto fitsWidth = [&] {
        QCoreApplication::processEvents();
        return qAbs(page->width() - scroll->viewport()->width()) <= 2 &&
               !scroll->horizontalScrollBar()->isVisible();
    };
    // The zoom argument has two special values: 1 fits the page to the width and 2 shows the whole
    // page. The larger numbers used below are percentages.
    s.control->Zoom(1);
    QVERIFY2(
        fitsWidth(),
        qPrintable(
            QString("page %1, viewport %2").arg(page->width()).arg(scroll->viewport()->width())));
    s.control->Zoom(2);
    QCoreApplication::processEvents();
    QVERIFY(page->height() <= scroll->viewport()->height() + 2);
    // In a 900 by 700 window the height limits an upright page, so the whole-page view has to
    // leave room at the sides. This tells it apart from fit width.
    QVERIFY(page->width() < scroll->viewport()->width());
    s.control->Zoom(100);
    const int at100 = page->width();
    s.control->Zoom(200);
    // The page widget has 24 pixels of width that do not grow with the zoom, so only the rest
    // doubles. If at100 were 624, the page itself would take 600 and the widget at 200 percent
    // should be 24 + 1200 = 1224 wide.
    QVERIFY(qAbs(page->width() - 24 - 2 * (at100 - 24)) <= 2);
    // Fit width follows the window's size.
    s.control->Zoom(1);
    s.control->widget()->resize(600, 700);
    // The new size reaches the page through events that may take several rounds, so the condition
    // is tried again until it holds or the time runs out.
    QTRY_VERIFY2(fitsWidth(), qPrintable(QString("page %1, viewport %2, scroll %3, bar %4")
                                             .arg(page->width())
                                             .arg(scroll->viewport()->width())
                                             .arg(scroll->width())
                                             .arg(scroll->horizontalScrollBar()->isVisible())));
    QVERIFY(page->width() < at100);
    // ... and the room the group tree leaves.
    s.control->setDisplayGroupTree(false);
    QTRY_VERIFY(fitsWidth());
}

void tst_ReportEngine::viewerGroupTree() {
    fillRows(*m_data, 20, 5);
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    s.control->ViewReport();
    auto* tree = s.viewer()->findChild<QTreeWidget*>("treGroups");
    // 20 rows in groups of 5 make the groups G001 to G004. Items count from 0, so item 2 is G003.
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(2)->text(0), QString("G003"));
    QVERIFY(tree->isVisible());
    s.control->setDisplayGroupTree(false);
    s.control->setEnableGroupTree(false);
    QVERIFY(!tree->isVisible());
    QVERIFY(!s.viewer()->groupTreeShown());
}

void tst_ReportEngine::viewerPrintButtonRaisesTheHandledEvent_data() {
    // The columns say whether a handler is installed, what it writes into its argument and whether
    // the viewer itself should then print. Without a handler the middle column has no effect.
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<bool>("handlerAsksForDefault");
    QTest::addColumn<bool>("viewerPrints");
    QTest::newRow("handler prints by itself") << true << false << false;
    QTest::newRow("handler asks the viewer to print") << true << true << true;
    QTest::newRow("no handler: the viewer prints") << false << false << true;
}

void tst_ReportEngine::viewerPrintButtonRaisesTheHandledEvent() {
    QFETCH(bool, withHandler);
    QFETCH(bool, handlerAsksForDefault);
    QFETCH(bool, viewerPrints);
    fillRows(*m_data, 3);
    QTemporaryDir dir;
    const QString out = dir.filePath("viewer-print.pdf");
    // Sends printed output to a file, so whether the viewer printed can be seen from the file's
    // existence, and no printer is needed.
    lab::report::setPrinterOverride(out);
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    s.control->ViewReport();
    int raised = 0;
    // Starts as true so that the later comparison with false proves that the viewer passed false,
    // and not merely that nothing was written.
    bool argument = true;
    if (withHandler)
        s.control->setPrintButtonClicked([&](bool& useDefault) {
            ++raised;
            argument = useDefault;
            useDefault = handlerAsksForDefault;
        });
    // One click must raise the event exactly once. Afterwards the viewer reads the argument back:
    // false means that the handler has dealt with printing, true that the viewer should still do
    // it.
    s.action("actPrint")->trigger();
    QCOMPARE(raised, withHandler ? 1 : 0);
    if (withHandler)
        QCOMPARE(argument, false);
    QCOMPARE(QFile::exists(out), viewerPrints);

    // PrintReport prints (here: to the administrator's file) without the button.
    QFile::remove(out);
    // The file from the button was removed just before, so the text read below can come only from
    // this call.
    s.control->PrintReport();
    QVERIFY(pdfFilePages(out).value(0).contains("Row 1"));
}

void tst_ReportEngine::viewerSurvivesAHandlerThatDestroysIt() {
    fillRows(*m_data, 3);
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    // The window becomes the parent of the viewer widget, so deleting it destroys the viewer too.
    // This happens inside the handler, while the viewer's own print action is still being carried
    // out.
    auto* window = new QWidget;
    s.control->widget()->setParent(window);
    s.control->ViewReport();
    // QPointer turns null when its object is destroyed, which makes the check after the click
    // possible; a plain pointer would keep the old address.
    QPointer<QWidget> viewer = s.control->widget();
    s.control->setPrintButtonClicked([&](bool& useDefault) {
        useDefault = true; // even so: the viewer is gone when the handler returns
        delete window;
    });
    // When the handler returns, the viewer must notice that it is gone before it touches any
    // member, although the argument asks it to print.
    s.action("actPrint")->trigger();
    QVERIFY(viewer.isNull());
    s.control->ViewReport(); // the control outlives its widget without harm
}

void tst_ReportEngine::viewerSavesAsPdf() {
    fillRows(*m_data, 3);
    QTemporaryDir dir;
    const QString out = dir.filePath("saved.pdf");
    auto s = makeViewer(groupedTemplate(m_templates), m_data->path());
    s.control->ViewReport();
    QString dialogName;
    // Plays the user in the save dialog: it picks the output file and accepts. Any other widget is
    // answered with 0, as if cancelled. The cast to int is needed because the lambda's return type
    // is deduced and both return statements must agree.
    lab::Modal::setHook([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return 0;
        dialogName = dialog->objectName();
        dialog->selectFile(out);
        return int(QDialog::Accepted);
    });
    s.action("actExportPdf")->trigger();
    QCOMPARE(dialogName, QString("dlgSaveAsPdf"));
    QVERIFY(pdfFilePages(out).value(0).contains("Row 3"));
}

void tst_ReportEngine::viewerReportsAFailingReport() {
    // Called by the program, the control raises the failure to its caller ...
    const QString path = m_templates.write(
        "viewerfail.RPT",
        report("", "",
               "<table name=\"tbRpt\" location=\"LABORATORY.dbo.tbRpt\"><query>SELECT Nope FROM "
               "{table}</query></table>"));
    // Succeeds in spite of the bad query, because setting the source does not run it. The failure
    // comes with ViewReport, after which the viewer must hold no pages.
    auto s = makeViewer(path, m_data->path());
    const QString failure = errorOf([&] { s.control->ViewReport(); });
    QVERIFY2(failure.contains("no such column: Nope"), qPrintable(failure));
    QCOMPARE(s.viewer()->pageCount(), 0);
    QVERIFY(errorOf([&] { s.control->PrintReport(); }).contains("no such column: Nope"));

    // ... started from its own toolbar, it tells the user and stays usable.
    labtest::ScriptedMessageBoxes boxes;
    // The expected message is registered before the click, since the box is answered while
    // trigger() is still running. verify() then tells whether it really appeared.
    boxes.expect("no such column: Nope");
    s.action("actPrint")->trigger();
    QVERIFY(boxes.verify());
    QVERIFY(s.action("actExportPdf")->isEnabled());
}

// --- rptrender -------------------------------------------------------------------------------

void tst_ReportEngine::rptrenderExitCodes_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrPart");
    QTest::newRow("renders") << "GOOD --data DATA -p hello -o OUT" << 0 << "";
    QTest::newRow("no arguments") << "" << 2 << "usage:";
    QTest::newRow("unknown option")
        << "GOOD --data DATA --frobnicate -o OUT" << 2 << "unknown option --frobnicate";
    QTest::newRow("no output") << "GOOD --data DATA" << 2 << "no output file";
    QTest::newRow("missing data folder") << "GOOD --data NOWHERE -o OUT" << 1 << "does not exist";
    QTest::newRow("syntax error") << "BROKEN --data DATA -o OUT" << 1 << "BROKEN:3:";
}

void tst_ReportEngine::rptrenderExitCodes() {
    QFETCH(QString, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrPart);
    fillRows(*m_data, 2);
    const QString good = m_templates.write(
        "good.RPT", report("<report-header height=\"14\"><text x=\"0\" y=\"0\" width=\"200\" "
                           "height=\"12\">P={?P}</text></report-header>",
                           "<parameter name=\"P\"/>"));
    const QString broken = m_templates.write("broken-cli.RPT", "<report>\n<page>\n<oops/>");
    QTemporaryDir dir;
    const QString out = dir.filePath("cli.pdf");
    QStringList list;
    // The line is split before the paths are put in, so a path with spaces stays one argument.
    // Skipping empty parts turns an empty line into no arguments at all, where a plain split would
    // pass one empty argument.
    for (const QString& a : args.split(' ', Qt::SkipEmptyParts)) {
        if (a == "GOOD")
            list << good;
        else if (a == "BROKEN")
            list << broken;
        else if (a == "DATA")
            list << m_data->path();
        else if (a == "NOWHERE")
            list << dir.filePath("nowhere");
        else if (a == "OUT")
            list << out;
        else
            list << a;
    }
    QProcess p;
    // The program is looked for in the test program's own folder, so both have to be built into
    // the same place.
    p.start(QCoreApplication::applicationDirPath() + "/rptrender", list);
    // Also gives false when the program could not be started, so a missing rptrender fails here
    // and not at the exit code.
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    stderrPart.replace("BROKEN", broken);
    QVERIFY2(err.contains(stderrPart), qPrintable(err));
    // The output file must exist after success and must be absent after every kind of failure.
    QCOMPARE(QFile::exists(out), exitCode == 0);
    if (exitCode == 0)
        QVERIFY(pdfFilePages(out).value(0).contains("P=hello"));
}

// --- the logbook templates -------------------------------------------------------------------

void tst_ReportEngine::perPatientLogbook() {
    // A fixture with the view's columns, kept in Patient_Data so that it never meets the real
    // view; the template is moved there as the program moves it to LABORATORY.
    m_data->exec("DROP TABLE IF EXISTS Patient_Data.vwLogbookPerPatient");
    m_data->exec("CREATE TABLE Patient_Data.vwLogbookPerPatient(HospNum, PatientName, "
                 "AdmissionNumber, RequestDate, CSNumber, Section, ExamName, Result, Unit, "
                 "ReferenceRange, Flag)");
    const QString insert = "INSERT INTO Patient_Data.vwLogbookPerPatient VALUES "
                           "(?1, 'DELA CRUZ, JUAN', 'A-100', ?2, ?3, 'Chemistry', ?4, ?5, "
                           "'mg/dL', '70 - 110', ?6)";
    // The rows lie on both sides of the period from March 1 to March 31, 2005. 23:59 on February
    // 28 and 00:00 on April 1 are one minute outside; 00:00 on March 1 and 23:59 on March 31 are
    // just inside, so the end date has to count as a whole day. With the other patient left out as
    // well, three exams remain.
    m_data->exec(insert, {"H-1", "2005-02-28 23:59", "CS-0", "BEFORE", "1", ""});
    m_data->exec(insert, {"H-1", "2005-03-01 00:00", "CS-1", "FIRST DAY", "95", ""});
    m_data->exec(insert, {"H-1", "2005-03-01 00:00", "CS-1", "GLUCOSE HIGH", "180", "H"});
    m_data->exec(insert, {"H-1", "2005-03-31 23:59", "CS-2", "LAST DAY", "60", "L"});
    m_data->exec(insert, {"H-1", "2005-04-01 00:00", "CS-3", "AFTER", "1", ""});
    m_data->exec(insert, {"H-2", "2005-03-15 10:00", "CS-9", "OTHER PATIENT", "1", ""});

    const QString path = sourceFile("templates/LRA_Logbook_PerPatient.RPT");
    auto doc = openReport(path, m_data->path(),
                          {"1 Hospital Road, <Town>", "H-1", "03/01/2005", "03/31/2005"},
                          "ST. BRIGID MEDICAL CENTER");
    QStringList names;
    for (const auto& f : doc->ParameterFields())
        names << f->Name();
    // Names and order are both fixed, because values are assigned by position: if two parameters
    // changed places, the dates could end up in the hospital number.
    QCOMPARE(names, QStringList({"HospitalAddress", "HospNum", "DateFrom", "DateTo"}));
    const auto tables = doc->DatabaseTables();
    QCOMPARE(tables.size(), std::size_t(1));
    QCOMPARE(tables[0]->Location(), QString("LABORATORY.dbo.vwLogbookPerPatient"));
    // The location is changed after openReport has logged the table on, and the log-on must remain
    // valid for the new database in the same folder.
    tables[0]->setLocation("PATIENT_DATA.dbo.vwLogbookPerPatient");

    const QString text = pdfPages(*doc).join('\n');
    for (const char* want :
         {"ST. BRIGID MEDICAL CENTER", "1 Hospital Road, <Town>", "LABORATORY LOGBOOK",
          "DELA CRUZ, JUAN", "H-1", "03/01/2005 to 03/31/2005", "FIRST DAY", "GLUCOSE HIGH",
          "LAST DAY", "CS-1", "CS-2", "03/31/2005 23:59", "70 - 110", "Page 1 of 1",
          "Exams in the period: 3"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), want);
    // BEFORE and AFTER test the two ends of the period and OTHER PATIENT the hospital number. The
    // request numbers are checked too, in case a row leaks through with only some of its columns.
    for (const char* unwanted : {"BEFORE", "AFTER", "OTHER PATIENT", "CS-0", "CS-3"})
        QVERIFY2(!text.contains(QString::fromUtf8(unwanted)), unwanted);
    QVERIFY(text.contains("Printed " + QDate::currentDate().toString("MM/dd/yyyy")));
}

void tst_ReportEngine::perPatientLogbookAgainstTheSchema() {
    if (!m_data->hasSchema())
        QSKIP("the data folder was not built from the schema scripts");
    // A second folder, so that the demo data does not mix with the rows and tables that the other
    // tests keep in m_data.
    DataFolder seeded;
    lab::admin::seedDataFolder(seeded.path(), 3, 7);
    auto c = seeded.connect();
    // Takes any one patient with the first and last request date. The dates are text that starts
    // with the year, so min and max in text order are also the earliest and latest in time.
    auto rs = c->query("SELECT HospNum, min(RequestDate), max(RequestDate) FROM "
                       "Laboratory.vwLogbookPerPatient GROUP BY HospNum LIMIT 1");
    if (rs.RecordCount() == 0)
        QSKIP("the demo data holds no exams");
    const QString hosp = rs.cell(0, 0);
    // Turns a stored date into the form the template's parameters use: "2005-03-01 00:00" gives
    // "03", "01" and "2005", so 03/01/2005. The time is dropped.
    auto us = [](const QString& iso) {
        return iso.mid(5, 2) + '/' + iso.mid(8, 2) + '/' + iso.left(4);
    };
    // The period reaches from the patient's first request to the last, so it cannot miss the
    // exams.
    auto doc = openReport(sourceFile("templates/LRA_Logbook_PerPatient.RPT"), seeded.path(),
                          {"Address", hosp, us(rs.cell(0, 1)), us(rs.cell(0, 2))}, "HOSPITAL");
    const QString text = pdfPages(*doc).join('\n');
    QVERIFY2(text.contains("LABORATORY LOGBOOK") && text.contains(hosp), qPrintable(text));

    auto xm = c->query("SELECT RequestNum FROM Laboratory.vwCrossmatchLogbook LIMIT 1");
    // The demo data may hold no crossmatch requests. This part is then passed over quietly, and
    // the logbook checks above still count.
    if (xm.RecordCount() > 0) {
        auto xdoc = openReport(sourceFile("templates/Lab_LogbookCrossmatch.RPT"), seeded.path(),
                               {xm.cell(0, 0), "Address"}, "HOSPITAL");
        QVERIFY(pdfPages(*xdoc).join('\n').contains("CROSSMATCH LOGBOOK"));
    }
}

void tst_ReportEngine::crossmatchLogbook() {
    m_data->exec("DROP TABLE IF EXISTS Patient_Data.vwCrossmatchLogbook");
    m_data->exec("CREATE TABLE Patient_Data.vwCrossmatchLogbook(RequestNum, RequestDate, HospNum,"
                 " AdmissionNumber, PatientName, BloodGroup, Component, UnitNumber, DonorNumber,"
                 " DonorBloodGroup, Result, PerformedBy, CrossmatchDate)");
    const QString insert = "INSERT INTO Patient_Data.vwCrossmatchLogbook VALUES (?1, "
                           "'2005-03-02 09:15', 'H-1', 'A-100', 'DELA CRUZ, JUAN', 'AB+', "
                           "'Packed RBC', ?2, ?3, 'AB+', 'COMPATIBLE', 'RMT SANTOS', "
                           "'2005-03-02 10:00')";
    // XM-1 has two units that belong on one report, and XM-2 has a unit that must stay off it.
    // XM-3 is inserted with three columns only, so its unit, donor and result are NULL.
    m_data->exec(insert, {"XM-1", "U-001", "D-501"});
    m_data->exec(insert, {"XM-1", "U-002", "D-502"});
    m_data->exec(insert, {"XM-2", "U-003", "D-503"});
    m_data->exec("INSERT INTO Patient_Data.vwCrossmatchLogbook(RequestNum, PatientName, "
                 "BloodGroup) VALUES ('XM-3', 'SANTOS, ANA', 'O-')");

    // Prints the logbook for one request and returns the text of all pages. Unexpected parameter
    // names are only logged, because QCOMPARE leaves its function with a plain return, which a
    // lambda returning a QString cannot do. The wrong names would still show in the checks on the
    // text.
    auto open = [&](const QString& request) {
        auto doc = openReport(sourceFile("templates/Lab_LogbookCrossmatch.RPT"), m_data->path(),
                              {request, "1 Hospital Road"}, "ST. BRIGID MEDICAL CENTER");
        QStringList names;
        for (const auto& f : doc->ParameterFields())
            names << f->Name();
        if (names != QStringList({"RequestNum", "HospitalAddress"}))
            qWarning() << "parameters" << names;
        doc->DatabaseTables().at(0)->setLocation("PATIENT_DATA.dbo.vwCrossmatchLogbook");
        return pdfPages(*doc).join('\n');
    };
    const QString text = open("XM-1");
    QPdfDocument pdf;
    {
        // No values are passed, as only the shape of the page matters here and a page is produced
        // even when no request is chosen.
        auto doc = openReport(sourceFile("templates/Lab_LogbookCrossmatch.RPT"), m_data->path());
        doc->DatabaseTables().at(0)->setLocation("PATIENT_DATA.dbo.vwCrossmatchLogbook");
        QTemporaryDir dir;
        doc->ExportToPdf(dir.filePath("xm.pdf"));
        pdf.load(dir.filePath("xm.pdf"));
        // The size is given in points and follows the page's orientation, so a width above the
        // height means landscape.
        const QSizeF size = pdf.pagePointSize(0);
        QVERIFY2(size.width() > size.height(), "the crossmatch logbook is printed landscape");
    }
    for (const char* want : {"ST. BRIGID MEDICAL CENTER", "1 Hospital Road", "CROSSMATCH LOGBOOK",
                             "DELA CRUZ, JUAN", "AB+", "U-001", "D-501", "U-002", "D-502",
                             "Packed RBC", "COMPATIBLE", "RMT SANTOS", "Page 1 of 1"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), want);
    QVERIFY(!text.contains("U-003"));

    // The request must still print its patient and blood group although the unit columns are NULL,
    // and no result may appear for a test that has not been done.
    const QString none = open("XM-3"); // a request without units yet
    QVERIFY(none.contains("SANTOS, ANA") && none.contains("O-"));
    QVERIFY(!none.contains("COMPATIBLE"));
}

// Supplies main() with a QApplication, which the viewer tests need for their widgets. The moc file
// is included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_ReportEngine)
#include "tst_reportengine.moc"
