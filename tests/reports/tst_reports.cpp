// The report runner (PrepareReport / OutputReport) and the preview window, driven against
// a recording stand-in of the report engine.

#include "AppState.h"
#include "FakeReportEngine.h"
#include "Modal.h"
#include "ReportRunner.h"
#include "ScriptedMessageBoxes.h"
#include "TempDataFolder.h"
#include "frmReportViewer.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace lab;

namespace {

// The fake engine uses this path as a lookup key and opens no file.
const QString Logbook = QStringLiteral("C:/Lab/LRA_Logbook_PerPatient.RPT");
// init() stores this as the hospital company, and it is expected back as the report title.
const QString Company = QStringLiteral("St. Bernadette General Hospital");

// Both locations name OLDLAB, so a table that was not moved to another database stands out.
fake::Template twoTablesTwoFields() {
    fake::Template t;
    t.tableLocations = {QStringLiteral("OLDLAB.dbo.tbResult"),
                        QStringLiteral("OLDLAB.dbo.tbPatient")};
    t.fieldNames = {QStringLiteral("Address"), QStringLiteral("HospNum")};
    return t;
}

// One table and `count` fields named p0, p1 and so on; a count of 0 gives a template without
// fields.
fake::Template withFields(int count) {
    fake::Template t;
    t.tableLocations = {QStringLiteral("OLDLAB.dbo.tbResult")};
    for (int i = 0; i < count; ++i)
        t.fieldNames << QStringLiteral("p%1").arg(i);
    return t;
}

// The number in a value equals the index of the field it belongs to, so a shifted assignment
// shows: numbered(3) gives v0, v1, v2.
QStringList numbered(int count) {
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QStringLiteral("v%1").arg(i);
    return values;
}

// Null if no document was opened or the latest one is already released. The result is an owner, so
// a test that checks for release must keep a weak pointer instead.
std::shared_ptr<fake::Document> lastDocument() {
    return fake::engine().documents.empty() ? nullptr : fake::engine().documents.back().lock();
}

// Works like lastDocument(), for the viewer that was created last.
std::shared_ptr<fake::Viewer> lastViewer() {
    return fake::engine().viewers.empty() ? nullptr : fake::engine().viewers.back().lock();
}

// Also true for an empty list, so it proves that nothing is left alive, not that anything was
// created.
bool allExpired(const auto& weaks) {
    for (const auto& w : weaks)
        if (!w.expired())
            return false;
    return true;
}

// Runs `f`, expecting it to raise a component error; returns its description.
template <typename F> QString raisedDescription(F&& f) {
    // Other exception types pass through and fail the test. If `f` raises nothing, the null string
    // returned makes the callers' contains() checks fail.
    try {
        f();
    } catch (const ComponentError& e) {
        return e.description();
    }
    return QString();
}

} // namespace

// Qt Test runs init() and cleanup() around every test function, and again for every row that the
// matching _data slot supplies. Each row therefore starts with a new engine state, an empty log
// and document ids that begin at 1.
class tst_Reports : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase() and used by init() to give each test its connection.
    std::unique_ptr<labtest::TempDataFolder> m_data;
    // The same object as AppState().CurrentUser, so a test can change the log-on data between two
    // reports.
    std::shared_ptr<fake::Session> m_session;

    // Registers `t` under the Logbook path, replacing a template already there, and prepares it
    // for LABORATORY. Errors from PrepareReport pass through to the test.
    void prepare(const fake::Template& t, const QStringList& values = {}) {
        fake::engine().templates.insert(Logbook, t);
        PrepareReport(Logbook, QStringLiteral("LABORATORY"), values);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // PrepareReport
    void prepare_stepsInOrder();
    void prepare_parameterValues_data();
    void prepare_parameterValues();
    void prepare_relocation_data();
    void prepare_relocation();
    void prepare_locationWithoutDot();
    void prepare_logOnReadPerTable();
    void prepare_secondReleasesFirst();
    void prepare_failureLeavesNoReport_data();
    void prepare_failureLeavesNoReport();
    void prepare_withoutUser();

    // OutputReport
    void output_directPrint();
    void output_directPrintFailure();
    void output_withoutReport_data();
    void output_withoutReport();
    void output_preview();
    void output_previewGroupTree();
    void output_previewFailures_data();
    void output_previewFailures();
    void output_eachCallItsOwnWindow();

    // frmReportViewer
    void viewer_setUpAtCaption_data();
    void viewer_setUpAtCaption();
    void viewer_setUpAtFirstShow();
    void viewer_fillsClientArea_data();
    void viewer_fillsClientArea();
    void viewer_maximizedAndMinimized();
    void viewer_closing_data();
    void viewer_closing();
    void viewer_destroyedReleasesReport();
    void viewer_printFailureKeepsWindow();
};

void tst_Reports::initTestCase() {
    // Sends the QStandardPaths locations to test directories, away from the user's own settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
    // init() uses m_data without a check. A failure in initTestCase() keeps Qt Test from running
    // the test functions, so they do not meet a null pointer.
    try {
        m_data = std::make_unique<labtest::TempDataFolder>();
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("no temporary database: %1").arg(e.what())));
    }
}

void tst_Reports::init() {
    // The reset comes before install(), which clears the log, so whatever the reset releases
    // leaves no entry in the log of the new test.
    resetAppState();
    fake::install();
    m_session = std::make_shared<fake::Session>();
    AppState().CurrentUser = m_session;
    AppState().HospitalCompany = Company;
    AppState().LabConnection = m_data->connect();
}

void tst_Reports::cleanup() {
    // The hooks capture local variables of their test by reference, so none may stay set after
    // that test has returned.
    Modal::setHook({});
    resetAppState();
    m_session.reset();
    fake::uninstall();
}

// ---------------------------------------------------------------------------------------
// PrepareReport

void tst_Reports::prepare_stepsInOrder() {
    // The whole log is compared below, so an extra, missing or reordered call fails the test.
    prepare(twoTablesTwoFields(), {QStringLiteral("12 Rizal Ave."), QStringLiteral("H-0042")});

    // One table is finished, from reading its location to logging on, before the next is touched,
    // and the parameter values follow after the last table. The application is released at the end
    // while the document lives on.
    const QStringList expected = {
        QStringLiteral("application created"),
        QStringLiteral("OpenReport %1 1").arg(Logbook),
        QStringLiteral("setReportTitle %1").arg(Company),
        QStringLiteral("DatabaseTables"),
        QStringLiteral("Location tb0 -> OLDLAB.dbo.tbResult"),
        QStringLiteral("setLocation tb0 LABORATORY.dbo.tbResult"),
        QStringLiteral("session ServerName"),
        QStringLiteral("session UserId"),
        QStringLiteral("session serverpassword"),
        QStringLiteral("SetLogOnInfo tb0 LABSRV|LABORATORY|reportuser|s3cret"),
        QStringLiteral("Location tb1 -> OLDLAB.dbo.tbPatient"),
        QStringLiteral("setLocation tb1 LABORATORY.dbo.tbPatient"),
        QStringLiteral("session ServerName"),
        QStringLiteral("session UserId"),
        QStringLiteral("session serverpassword"),
        QStringLiteral("SetLogOnInfo tb1 LABSRV|LABORATORY|reportuser|s3cret"),
        QStringLiteral("ParameterFields"),
        QStringLiteral("AddCurrentValue Address 12 Rizal Ave."),
        QStringLiteral("AddCurrentValue HospNum H-0042"),
        QStringLiteral("application released"),
    };
    QCOMPARE(fake::calls(), expected);

    // The opened document is the current report, and stays open.
    const auto doc = lastDocument();
    QVERIFY(doc);
    // The cast to the interface gives both sides of the comparison the same pointer type.
    QCOMPARE(AppState().CurrentReport.get(), static_cast<IReportDocument*>(doc.get()));
    QCOMPARE(doc->ReportTitle(), Company);
    QVERIFY(allExpired(fake::engine().applications));
}

// The rows vary just the two counts. A mismatch in either direction is no error: surplus values
// are dropped and surplus fields stay without a value.
void tst_Reports::prepare_parameterValues_data() {
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("fields");

    QTest::newRow("empty list sets none") << 0 << 3;
    QTest::newRow("one value, one field") << 1 << 1;
    QTest::newRow("as many values as fields") << 4 << 4;
    // p0 to p2 receive v0 to v2, while p3 and p4 stay empty.
    QTest::newRow("three values, five fields") << 3 << 5;
    // v0 to v2 are set, and v3 and v4 have no field to go to.
    QTest::newRow("five values, three fields") << 5 << 3;
    // The fields are still asked for here, unlike with an empty list of values.
    QTest::newRow("values, no fields") << 2 << 0;
}

void tst_Reports::prepare_parameterValues() {
    QFETCH(int, values);
    QFETCH(int, fields);
    prepare(withFields(fields), numbered(values));

    const auto doc = lastDocument();
    QVERIFY(doc);
    QCOMPARE(int(doc->fields.size()), fields);
    for (int i = 0; i < fields; ++i) {
        // Comparing whole lists also catches a value that was added twice to the same field.
        const QStringList expected =
            i < values ? QStringList{QStringLiteral("v%1").arg(i)} : QStringList{};
        QCOMPARE(doc->fields[i]->values, expected);
    }
    // Three values for five fields must give three calls, and five values for three fields also
    // three.
    QCOMPARE(int(fake::callsStartingWith(QStringLiteral("AddCurrentValue")).size()),
             qMin(values, fields));
    // An empty list does not even look at the parameter fields.
    QCOMPARE(fake::calls().contains(QStringLiteral("ParameterFields")), values > 0);
}

// The expected rule is that the text before the first dot is replaced by the database name and the
// rest is kept.
void tst_Reports::prepare_relocation_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");

    QTest::newRow("another database") << "LABORATORY"
                                      << "OLDLAB.dbo.tbX"
                                      << "LABORATORY.dbo.tbX";
    QTest::newRow("already LABORATORY") << "LABORATORY"
                                        << "LABORATORY.dbo.tbX"
                                        << "LABORATORY.dbo.tbX";
    // The first dot is at index 3, so "OLD" goes and ".dbo.tb.with.dots" stays; cutting at the
    // last dot would lose most of the name.
    QTest::newRow("from the first dot on") << "LABORATORY"
                                           << "OLD.dbo.tb.with.dots"
                                           << "LABORATORY.dbo.tb.with.dots";
    // The number of parts does not matter, as long as there is a dot.
    QTest::newRow("two parts") << "LABORATORY"
                               << "OLDLAB.tbX"
                               << "LABORATORY.tbX";
    // A dot at index 0 still counts as a dot, so this location is accepted; one without a dot is
    // an error, as prepare_locationWithoutDot shows.
    QTest::newRow("empty database part") << "LABORATORY"
                                         << ".dbo.tbX"
                                         << "LABORATORY.dbo.tbX";
    // Shows that the name comes from the argument and is not fixed to LABORATORY.
    QTest::newRow("other database name") << "Patient_Data"
                                         << "OLDLAB.dbo.tbX"
                                         << "Patient_Data.dbo.tbX";
}

void tst_Reports::prepare_relocation() {
    QFETCH(QString, database);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    fake::Template t;
    // The second table is the same in every row and shows that the move is not limited to the
    // first table.
    t.tableLocations = {location, QStringLiteral("OLDLAB.dbo.tbOther")};
    fake::engine().templates.insert(Logbook, t);
    PrepareReport(Logbook, database, {});

    const auto doc = lastDocument();
    QVERIFY(doc);
    QCOMPARE(doc->tables[0]->location(), expected);
    QCOMPARE(doc->tables[1]->location(), database + QStringLiteral(".dbo.tbOther"));
    // The log-on must name the same database as the new location.
    QCOMPARE(
        fake::callsStartingWith(QStringLiteral("SetLogOnInfo tb0")),
        QStringList{QStringLiteral("SetLogOnInfo tb0 LABSRV|%1|reportuser|s3cret").arg(database)});
}

void tst_Reports::prepare_locationWithoutDot() {
    fake::Template t = withFields(2);
    // The faulty location sits in the middle, so the test sees one table done before it and one
    // that must not be reached after it.
    t.tableLocations = {QStringLiteral("OLDLAB.dbo.tbA"), QStringLiteral("tbLooseTable"),
                        QStringLiteral("OLDLAB.dbo.tbC")};
    fake::engine().templates.insert(Logbook, t);

    const QString description = raisedDescription(
        [] { PrepareReport(Logbook, QStringLiteral("LABORATORY"), numbered(2)); });
    // The message has to name the table and quote its location, so that the faulty template entry
    // can be found.
    QVERIFY2(description.contains(QStringLiteral("tb1")), qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("\"tbLooseTable\"")), qPrintable(description));

    // Nothing after the faulty table was touched, and no half-prepared report is left.
    QVERIFY(!fake::calls().contains(QStringLiteral("Location tb2 -> OLDLAB.dbo.tbC")));
    QVERIFY(fake::callsStartingWith(QStringLiteral("setLocation tb1")).isEmpty());
    QVERIFY(fake::callsStartingWith(QStringLiteral("AddCurrentValue")).isEmpty());
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(allExpired(fake::engine().documents));
    QVERIFY(allExpired(fake::engine().applications));
}

void tst_Reports::prepare_logOnReadPerTable() {
    // With numbered server names, a single read shared by the tables would show as LABSRV-1 three
    // times.
    m_session->numbered = true;
    fake::Template t;
    t.tableLocations = {QStringLiteral("A.dbo.t1"), QStringLiteral("A.dbo.t2"),
                        QStringLiteral("A.dbo.t3")};
    prepare(t);

    QCOMPARE(
        fake::callsStartingWith(QStringLiteral("SetLogOnInfo")),
        (QStringList{QStringLiteral("SetLogOnInfo tb0 LABSRV-1|LABORATORY|reportuser|s3cret"),
                     QStringLiteral("SetLogOnInfo tb1 LABSRV-2|LABORATORY|reportuser|s3cret"),
                     QStringLiteral("SetLogOnInfo tb2 LABSRV-3|LABORATORY|reportuser|s3cret")}));
    QCOMPARE(fake::callsStartingWith(QStringLiteral("session UserId")).size(), 3);
    QCOMPARE(fake::callsStartingWith(QStringLiteral("session serverpassword")).size(), 3);

    // Nothing is cached from one report to the next.
    m_session->user = QStringLiteral("nightshift");
    m_session->password = QStringLiteral("other");
    // Clears the log but not the session's read counter, which stands at 3 after three tables.
    fake::calls().clear();
    prepare(t);
    // The fourth read of the server name gives LABSRV-4, and the changed user and password must
    // appear with it.
    QCOMPARE(fake::callsStartingWith(QStringLiteral("SetLogOnInfo tb0")),
             QStringList{QStringLiteral("SetLogOnInfo tb0 LABSRV-4|LABORATORY|nightshift|other")});
}

void tst_Reports::prepare_secondReleasesFirst() {
    prepare(twoTablesTwoFields(), {QStringLiteral("a"), QStringLiteral("b")});
    // A shared pointer here would itself keep the first document alive and defeat the check below.
    const std::weak_ptr<fake::Document> first = lastDocument();
    QVERIFY(!first.expired());

    prepare(withFields(1), {QStringLiteral("c")});
    QVERIFY(first.expired());
    const auto second = lastDocument();
    QVERIFY(second);
    QCOMPARE(AppState().CurrentReport.get(), static_cast<IReportDocument*>(second.get()));
    // The first report went before the second was opened; each had its own application.
    const int released = int(fake::calls().indexOf(QStringLiteral("document 1 released")));
    // indexOf() gives -1 for a missing entry, which would pass the next comparison, so its
    // presence is checked first.
    QVERIFY(released >= 0);
    // The last "application created" entry belongs to the second call.
    QVERIFY(released < fake::calls().lastIndexOf(QStringLiteral("application created")));
    // Entries stay in the list after their object is gone, so the size counts the applications
    // created.
    QCOMPARE(fake::engine().applications.size(), std::size_t(2));
    QVERIFY(allExpired(fake::engine().applications));
}

void tst_Reports::prepare_failureLeavesNoReport_data() {
    // `failure` chooses how the test body stages the fault, and `inDescription` is a part of the
    // message that must come back.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("inDescription");

    QTest::newRow("template cannot be opened") << "open"
                                               << "cannot be opened";
    QTest::newRow("log-on refused") << "logon"
                                    << "Login failed";
    QTest::newRow("value rejected") << "value"
                                    << "is not valid";
    QTest::newRow("engine not installed") << "engine"
                                          << "is not installed";
}

void tst_Reports::prepare_failureLeavesNoReport() {
    QFETCH(QString, failure);
    QFETCH(QString, inDescription);

    // A report already held is released by the failed call too.
    prepare(withFields(1), {QStringLiteral("x")});
    // Held weakly so that the test does not prolong the life of the report it expects to see
    // released.
    const std::weak_ptr<fake::Document> earlier = lastDocument();

    fake::Template t = twoTablesTwoFields();
    // tb1 is the second table and field 1 the second field, so these failures strike when part of
    // the work is done and a half-prepared document exists.
    if (failure == QLatin1String("logon"))
        t.refuseLogOnFor = QStringLiteral("tb1");
    if (failure == QLatin1String("value"))
        t.rejectValueAtField = 1;
    // No template is registered under the missing path, so OpenReport throws before it creates a
    // document.
    const QString path =
        failure == QLatin1String("open") ? QStringLiteral("C:/Lab/Missing.RPT") : Logbook;
    fake::engine().templates.insert(Logbook, t);
    // Has to come after the first prepare(), which still needs the application.
    if (failure == QLatin1String("engine"))
        ComponentRegistry::instance().unregisterComponent(progid::ReportApplication);

    const QString description =
        raisedDescription([&] { PrepareReport(path, QStringLiteral("LABORATORY"), numbered(2)); });
    QVERIFY2(description.contains(inDescription), qPrintable(description));
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(earlier.expired());
    // Covers both the earlier report and any document opened by the failed call.
    QVERIFY(allExpired(fake::engine().documents));
    QVERIFY(allExpired(fake::engine().applications));
}

void tst_Reports::prepare_withoutUser() {
    // The test and the application state each hold the session, so both pointers are dropped.
    AppState().CurrentUser.reset();
    m_session.reset();
    fake::engine().templates.insert(Logbook, twoTablesTwoFields());
    const QString description =
        raisedDescription([] { PrepareReport(Logbook, QStringLiteral("LABORATORY"), {}); });
    QVERIFY2(description.contains(QStringLiteral("No user is logged in")), qPrintable(description));
    QVERIFY(!AppState().CurrentReport);
}

// ---------------------------------------------------------------------------------------
// OutputReport

void tst_Reports::output_directPrint() {
    int windows = 0;
    // The hook takes the place of the modal loop. The comma expression counts the window and
    // returns 0 as its result, without showing anything.
    Modal::setHook([&](QWidget*) { return ++windows, 0; });
    prepare(twoTablesTwoFields());
    const std::weak_ptr<fake::Document> doc = lastDocument();
    // Drops the entries made while preparing, so the comparison below covers OutputReport alone.
    fake::calls().clear();

    OutputReport(false, QStringLiteral("LRA Logbook"), true);

    // No viewer entries appear: the document prints itself, without a progress dialog or a prompt,
    // and is then released.
    QCOMPARE(fake::calls(), (QStringList{QStringLiteral("setDisplayProgressDialog false"),
                                         QStringLiteral("PrintOut false"),
                                         QStringLiteral("document 1 released")}));
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(doc.expired());
    QCOMPARE(windows, 0);
}

void tst_Reports::output_directPrintFailure() {
    fake::Template t = twoTablesTwoFields();
    // The document copies this flag when it is opened, so it must be set before prepare().
    t.failPrintOut = true;
    prepare(t);
    const QString description =
        raisedDescription([] { OutputReport(false, QStringLiteral("LRA Logbook"), true); });
    QVERIFY2(description.contains(QStringLiteral("No printer")), qPrintable(description));
    // The error reaches the caller, yet the report must not stay behind for the next call.
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(allExpired(fake::engine().documents));
}

void tst_Reports::output_withoutReport_data() {
    QTest::addColumn<bool>("directPrint");
    QTest::newRow("preview") << false;
    QTest::newRow("direct print") << true;
}

void tst_Reports::output_withoutReport() {
    QFETCH(bool, directPrint);
    int windows = 0;
    Modal::setHook([&](QWidget*) { return ++windows, 0; });
    // Nothing was prepared in this test, so both ways of output must refuse.
    const QString description =
        raisedDescription([&] { OutputReport(false, QStringLiteral("LRA Logbook"), directPrint); });
    QVERIFY2(description.contains(QStringLiteral("no prepared report")), qPrintable(description));
    QCOMPARE(windows, 0);
    // An empty list is stricter than expired entries: no viewer was created at all.
    QVERIFY(fake::engine().viewers.empty());
}

void tst_Reports::output_preview() {
    prepare(twoTablesTwoFields());
    const std::weak_ptr<fake::Document> doc = lastDocument();
    fake::calls().clear();

    // Becomes null when the window is deleted, which tells deletion apart from mere closing.
    QPointer<QWidget> seen;
    bool reportHeldWhileOpen = false;
    bool maximized = false;
    // Plays the user: it shows the window, notes its state and closes it, after which OutputReport
    // goes on.
    Modal::setHook([&](QWidget* w) {
        seen = w;
        // Puts a marker into the shared log, so the comparison shows which calls came before the
        // window opened and which after it closed.
        fake::calls() << QStringLiteral("shown %1").arg(w->windowTitle());
        reportHeldWhileOpen = AppState().CurrentReport != nullptr;
        w->show();
        maximized = w->isMaximized();
        w->close();
        return 0;
    });
    OutputReport(false, QStringLiteral("LRA Logbook"), false);

    // The first five calls after "viewer created" are the set-up that the caption triggers. The
    // second "Zoom 1" is not part of that set-up, as viewer_setUpAtCaption shows, but must come
    // before the window opens. The viewer goes before the document.
    QCOMPARE(
        fake::calls(),
        (QStringList{QStringLiteral("viewer created"), QStringLiteral("setReportSource 1"),
                     QStringLiteral("Zoom 1"), QStringLiteral("setDisplayGroupTree false"),
                     QStringLiteral("setEnableGroupTree false"), QStringLiteral("ViewReport"),
                     QStringLiteral("Zoom 1"), QStringLiteral("shown LRA Logbook"),
                     QStringLiteral("viewer released"), QStringLiteral("document 1 released")}));
    QVERIFY(reportHeldWhileOpen);
    QVERIFY(maximized);
    QVERIFY(seen.isNull()); // the window is released after it closed
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(doc.expired());
    QVERIFY(allExpired(fake::engine().viewers));
}

void tst_Reports::output_previewGroupTree() {
    prepare(twoTablesTwoFields());
    // Closes the window without ever showing it, so the set-up calls checked below cannot depend
    // on the first showing.
    Modal::setHook([](QWidget* w) { return w->close(), 0; });
    OutputReport(true, QStringLiteral("LRA Logbook"), false);
    QCOMPARE(fake::callsStartingWith(QStringLiteral("setDisplayGroupTree")),
             QStringList{QStringLiteral("setDisplayGroupTree true")});
    QCOMPARE(fake::callsStartingWith(QStringLiteral("setEnableGroupTree")),
             QStringList{QStringLiteral("setEnableGroupTree true")});
    QVERIFY(fake::calls().contains(QStringLiteral("ViewReport")));
    QVERIFY(!fake::calls().contains(QStringLiteral("PrintReport")));
}

void tst_Reports::output_previewFailures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("inDescription");
    QTest::newRow("viewer not installed") << "missing"
                                          << "is not installed";
    QTest::newRow("viewer cannot show the report") << "view"
                                                   << "cannot be shown";
}

void tst_Reports::output_previewFailures() {
    QFETCH(QString, failure);
    QFETCH(QString, inDescription);
    prepare(twoTablesTwoFields());
    if (failure == QLatin1String("missing"))
        ComponentRegistry::instance().unregisterComponent(progid::ReportViewer);
    // The viewer copies this flag when it is constructed, so it must be set before OutputReport
    // creates the window.
    if (failure == QLatin1String("view"))
        fake::engine().failNextViewerView = true;
    int windows = 0;
    Modal::setHook([&](QWidget*) { return ++windows, 0; });

    const QString description =
        raisedDescription([] { OutputReport(false, QStringLiteral("LRA Logbook"), false); });
    QVERIFY2(description.contains(inDescription), qPrintable(description));
    // Both failures must come up before the modal loop would start.
    QCOMPARE(windows, 0);
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(allExpired(fake::engine().documents));
    QVERIFY(allExpired(fake::engine().viewers));
    // The half-built window must be destroyed, not just hidden, since a hidden window would still
    // be listed here.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void tst_Reports::output_eachCallItsOwnWindow() {
    // The pointers are counted and not followed, because the windows are gone by then. They are
    // not compared either, as a new window may get the address of a deleted one.
    QList<QWidget*> windows;
    Modal::setHook([&](QWidget* w) { return windows << w, w->close(), 0; });
    prepare(twoTablesTwoFields());
    OutputReport(false, QStringLiteral("LRA Logbook"), false);
    prepare(twoTablesTwoFields());
    OutputReport(false, QStringLiteral("LABORATORY REQUEST FORM"), false);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(fake::engine().viewers.size(), std::size_t(2));
    // The document ids show that the second window got the second report and not the first one
    // again.
    QCOMPARE(
        fake::callsStartingWith(QStringLiteral("setReportSource")),
        (QStringList{QStringLiteral("setReportSource 1"), QStringLiteral("setReportSource 2")}));
}

// ---------------------------------------------------------------------------------------
// frmReportViewer

void tst_Reports::viewer_setUpAtCaption_data() {
    QTest::addColumn<bool>("showGroupTree");
    QTest::addColumn<bool>("directPrint");
    QTest::addColumn<QStringList>("expected");

    // The id is 1 in every row because install() restarts the numbering.
    const QString source = QStringLiteral("setReportSource 1");
    const QString zoom = QStringLiteral("Zoom 1");
    QTest::newRow("as every caller uses it")
        << false << false
        << QStringList{source, zoom, "setDisplayGroupTree false", "setEnableGroupTree false",
                       "ViewReport"};
    QTest::newRow("group tree") << true << false
                                << QStringList{source, zoom, "setDisplayGroupTree true",
                                               "setEnableGroupTree true", "ViewReport"};
    // Differs from the first row in the last call alone: PrintReport takes the place of
    // ViewReport.
    QTest::newRow("direct print") << false << true
                                  << QStringList{source, zoom, "setDisplayGroupTree false",
                                                 "setEnableGroupTree false", "PrintReport"};
}

void tst_Reports::viewer_setUpAtCaption() {
    QFETCH(bool, showGroupTree);
    QFETCH(bool, directPrint);
    QFETCH(QStringList, expected);
    prepare(twoTablesTwoFields());
    fake::calls().clear();

    frmReportViewer window;
    QCOMPARE(window.windowTitle(), QStringLiteral("View Report"));
    // Both options must be set before the caption, because setting the caption starts the set-up
    // that reads them.
    window.setShowGroupTree(showGroupTree);
    window.setDirectPrint(directPrint);
    // The constructor creates the viewer but does not hand it the report yet.
    QCOMPARE(fake::calls(), QStringList{QStringLiteral("viewer created")});

    window.setCaption(QStringLiteral("LRA Logbook"));
    QCOMPARE(window.windowTitle(), QStringLiteral("LRA Logbook"));
    // mid(1) skips the "viewer created" entry, which comes from the constructor.
    QCOMPARE(fake::calls().mid(1), expected);

    // Set up once only: a later caption or the first showing does not repeat it.
    window.setCaption(QStringLiteral("Another"));
    window.setWindowTitle(QStringLiteral("Yet another"));
    window.show();
    QCOMPARE(fake::calls().mid(1), expected);
    window.close();
}

void tst_Reports::viewer_setUpAtFirstShow() {
    prepare(twoTablesTwoFields());
    fake::calls().clear();
    frmReportViewer window;
    // Without a caption, the first showing has to trigger the set-up instead, and the default
    // title stays.
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("View Report"));
    QCOMPARE(fake::callsStartingWith(QStringLiteral("setReportSource")),
             QStringList{QStringLiteral("setReportSource 1")});
    QCOMPARE(fake::callsStartingWith(QStringLiteral("ViewReport")).size(), 1);
    window.close();
}

void tst_Reports::viewer_fillsClientArea_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(320, 200);
    QTest::newRow("wide") << QSize(1200, 500);
    QTest::newRow("tall") << QSize(500, 900);
}

void tst_Reports::viewer_fillsClientArea() {
    QFETCH(QSize, size);
    prepare(twoTablesTwoFields());
    frmReportViewer window;
    window.setCaption(QStringLiteral("LRA Logbook"));
    // The window opens maximized with show(), as viewer_maximizedAndMinimized checks, so it is
    // shown in its normal state here to let resize() set the size.
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QWidget* viewer = window.findChild<QWidget*>(QStringLiteral("rptViewer1"));
    QVERIFY(viewer);
    QCOMPARE(viewer->parentWidget(), &window);

    window.resize(size);
    QCOMPARE(window.size(), size);
    // rect() starts at (0, 0), so this checks that the viewer sits in the corner as well as that
    // it has the full size.
    QCOMPARE(viewer->geometry(), window.rect());
    // Checks that the viewer also follows when the window shrinks, for example from 320 x 200 to
    // 160 x 100.
    window.resize(size / 2);
    QCOMPARE(viewer->geometry(), window.rect());
    window.close();
}

void tst_Reports::viewer_maximizedAndMinimized() {
    labtest::ScriptedMessageBoxes boxes; // no box may appear
    prepare(twoTablesTwoFields());
    frmReportViewer window;
    window.setCaption(QStringLiteral("LRA Logbook"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isMaximized());
    const QWidget* viewer = window.findChild<QWidget*>(QStringLiteral("rptViewer1"));
    QVERIFY(viewer);
    QCOMPARE(viewer->geometry(), window.rect());

    window.showMinimized();
    QVERIFY(window.isMinimized());
    // While minimized, the viewer is expected to stay in the corner with no height, and no error
    // box may come up.
    QCOMPARE(viewer->height(), 0);
    QCOMPARE(viewer->pos(), QPoint(0, 0));

    // The viewer has to recover from a height of 0 and fill the window again.
    window.showNormal();
    window.resize(700, 450);
    QCOMPARE(viewer->geometry(), window.rect());
    window.showMaximized();
    QCOMPARE(viewer->geometry(), window.rect());
    window.close();
    // Fails if the message boxes seen differ from the script, which is empty here.
    QVERIFY(boxes.verify());
}

// The names select a branch in the hook. "none" matches no branch, so the window is still open
// when the hook returns.
void tst_Reports::viewer_closing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("Esc in the window") << "escape-window";
    QTest::newRow("Esc in the viewer") << "escape-viewer";
    QTest::newRow("viewer's print button") << "print";
    QTest::newRow("window released while open") << "none";
}

void tst_Reports::viewer_closing() {
    QFETCH(QString, how);
    prepare(twoTablesTwoFields());
    const std::weak_ptr<fake::Document> doc = lastDocument();

    // The three flags start with the opposite of what is expected when the window gets closed, so
    // the test fails if the hook does not run.
    bool heldBefore = false;
    bool heldAfter = true;
    bool hiddenAfter = false;
    Modal::setHook([&](QWidget* w) {
        w->show();
        w->activateWindow();
        // The Esc rows need keyboard focus. A window that does not become active gives just a
        // warning, and the checks that follow decide.
        if (!QTest::qWaitForWindowActive(w))
            qWarning("preview window not active");
        heldBefore = AppState().CurrentReport != nullptr;
        QWidget* viewer = w->findChild<QWidget*>(QStringLiteral("rptViewer1"));
        if (how == QLatin1String("close")) {
            w->close();
        } else if (how == QLatin1String("escape-window")) {
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (how == QLatin1String("escape-viewer")) {
            // The key goes to the embedded control, and the window around it must still close.
            viewer->setFocus();
            QTest::keyClick(viewer, Qt::Key_Escape);
        } else if (how == QLatin1String("print")) {
            // This row expects the report to be printed through the viewer and the window to close
            // afterwards.
            lastViewer()->pressPrintButton();
        }
        // Read inside the hook, so the report must be dropped by the closing itself and not later,
        // when OutputReport releases the window.
        heldAfter = AppState().CurrentReport != nullptr;
        hiddenAfter = !w->isVisible();
        return 0;
    });
    OutputReport(false, QStringLiteral("LRA Logbook"), false);

    QVERIFY(heldBefore);
    // An open window may still hold the report, so for "none" only the state after OutputReport
    // returns is checked.
    if (how != QLatin1String("none")) {
        QVERIFY(!heldAfter);
        QVERIFY(hiddenAfter);
    }
    QCOMPARE(fake::calls().contains(QStringLiteral("PrintReport")), how == QLatin1String("print"));
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(doc.expired());
}

void tst_Reports::viewer_destroyedReleasesReport() {
    prepare(twoTablesTwoFields());
    // Held by a unique_ptr so that the test can destroy the window at a chosen point, without
    // closing or even showing it.
    auto window = std::make_unique<frmReportViewer>();
    window->setCaption(QStringLiteral("LRA Logbook"));
    // Makes sure that the set-up did not already release the report, which would make the check
    // after reset() worthless.
    QVERIFY(AppState().CurrentReport);
    window.reset();
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(allExpired(fake::engine().documents));
    QVERIFY(allExpired(fake::engine().viewers));
}

void tst_Reports::viewer_printFailureKeepsWindow() {
    labtest::ScriptedMessageBoxes boxes;
    // This is the text that the fake viewer's PrintReport throws; the script answers the box with
    // Ok.
    boxes.expect(QStringLiteral("No printer is installed."), MsgResult::Ok);
    prepare(twoTablesTwoFields());
    // Set before OutputReport, because the viewer takes over the flag when it is created.
    fake::engine().failNextViewerPrint = true;

    bool openAfterFailure = false;
    bool heldAfterFailure = false;
    Modal::setHook([&](QWidget* w) {
        w->show();
        // The print error has to end in the message box; if it escaped from here, the lines below
        // would not run.
        lastViewer()->pressPrintButton();
        // After a failed print the window must stay open with its report, so that the user can try
        // again or close it.
        openAfterFailure = w->isVisible();
        heldAfterFailure = AppState().CurrentReport != nullptr;
        // Closing ends the preview the normal way, and the report must then be released as usual.
        w->close();
        return 0;
    });
    OutputReport(false, QStringLiteral("LRA Logbook"), false);
    QVERIFY(boxes.verify());
    QVERIFY(openAfterFailure);
    QVERIFY(heldAfterFailure);
    QVERIFY(!AppState().CurrentReport);
}

// Generates main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Reports)
#include "tst_reports.moc"
