// The request form window over a fresh embedded database: loading and activation, the details
// display, picking a request, saving and printing (with a recording report engine, and once
// with the real one rendered to PDF), and the failures the window must survive.

#include "AppState.h"
#include "ColourButton.h"
#include "ComponentRegistry.h"
#include "Fakes.h"
#include "MessageBox.h"
#include "Modal.h"
#include "Platform.h"
#include "ReportEngineRegistration.h"
#include "RequestGrid.h"
#include "ScriptedMessageBoxes.h"
#include "StubSessionUser.h"
#include "TempDataFolder.h"
#include "frmRequestForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <functional>
#include <memory>

using lab::frmRequestForm;
using lab::MsgResult;

namespace {

// The boxes the opener fills, in the order it fills them.
const QStringList BoxNames = {"txtRefNum",   "txtHospNum",  "txtPatientName", "txtAge",
                              "txtSex",      "txtRoomNum",  "txtRoomClass",   "txtAdmNum",
                              "txtHouse",    "txtBarangay", "txtZipCode",     "txtTown",
                              "txtPhysician"};

using Boxes = QList<QPair<QString, QString>>;

// Pairs BoxNames with the values by position, so both lists must keep the same length and order.
// The suffix goes onto each value, which lets a second opening be told from the first: the age
// "47" becomes "47 (2)".
Boxes patientBoxes(const QString& suffix = QString()) {
    Boxes boxes;
    const QStringList values = {
        "OR-55501",      "H-000777", "DELA CRUZ, JUANA M.", "47",         "F",    "312-B",
        "PRIVATE",       "1000123",  "12 MABINI ST.",       "SAN ISIDRO", "4000", "LAGUNA",
        "DR. REYES, ANA"};
    for (int i = 0; i < BoxNames.size(); ++i)
        boxes << qMakePair(BoxNames.at(i), values.at(i) + suffix);
    return boxes;
}

// The ampersand marks the keyboard shortcut and is part of what text() returns, so it belongs in
// the comparison. The re-print caption has no shortcut.
const QString PrintCaption = QStringLiteral("&Print Request Form");
const QString RePrintCaption = QStringLiteral("Re-Print Request Form");
// Expected whenever the details query of a request comes back without rows, whether because its
// exams have results or because the charge slip belongs to another admission.
const QString ResultMessage = QStringLiteral("Sorry, but you cannot print requests with result.");
const QString ResultCaption = QStringLiteral("Request with Result cannot be printed");

// Two conditions, because the button must both report that it left its normal colour and carry
// exactly the duplicate colour. The Y state shares its caption with D, so the colour is what tells
// those two apart.
bool isDuplicateColour(lab::ColourButton* b) {
    return !b->hasNormalColour() && b->BackColor().rgb() == frmRequestForm::DuplicateColour;
}

} // namespace

// Each test prepares the database, then calls open() with a script. open() hands the patient over
// as an opener would and shows the window modally; the hook installed by init() receives the
// window and runs the script on it while it is visible. Previews arrive at the same hook, are
// counted and closed. Afterwards the test reads the database, the fake engine's log and the
// scripted message boxes. Tests use either the seeded tables with the real procedures or the
// fixture procedures, which return rows exactly as the test wrote them.
class tst_requestform : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function and, for the tests with a _data
    // function, around each of its rows, so no row sees what another left in the database.
    void init();
    void cleanup();

    void handOffFillsEveryBoxAtEachOpening();
    void openingNeverShownLeavesNothingBehind();
    void loadShowsListAndActivationShowsDetails();
    void printStateDecidesTheButton_data();
    void printStateDecidesTheButton();
    void dialysisAndTransplantCodes_data();
    void dialysisAndTransplantCodes();
    void threeRowsAreSavedInOrderThenPrinted();
    void classification_data();
    void classification();
    void duplicateCopyAsksFirst_data();
    void duplicateCopyAsksFirst();
    void printStateMovesThroughPresses();
    void failingSavePrintsNothing();
    void reportFailureKeepsWindowUsable();
    void requestWithResultsClosesTheWindow();
    void reloadAfterPrint_data();
    void reloadAfterPrint();
    void patientWithoutRequests();
    void pickShowsThePickedRequest();
    void pickOfRequestWithResultKeepsTheShownOne();
    void printOfPickedRequestReloadsIt();
    void listFailureEndsTheOpening();
    void escapeAndCloseCloseTheWindow_data();
    void escapeAndCloseCloseTheWindow();
    void enterPrintsNothing();
    void printedFormRendersToPdf();

private:
    // --- the database ---
    void sql(const QString& statement, const QStringList& parameters = {});
    // Returns the first cell of the first row, or a null string when the query finds no row.
    QString value(const QString& query, const QStringList& parameters = {});
    void addRequest(const QString& cs, const QString& adm, const QString& orNumber,
                    const QString& date, const QString& section, int dialysis = 0,
                    int transplant = 0);
    QString addExam(const QString& cs, const QString& exam, int printCount = 0,
                    const QString& priority = QStringLiteral("ROUTINE"),
                    const QString& remarks = QString());
    void addResult(const QString& detailId);
    void seedPatient();
    // Replaces the three procedures of the window by recording ones reading their rows from
    // the fixture table (for values the real data cannot hold).
    void installFixtureProcedures();
    void addFixtureRow(const QString& mode, const QString& cs, const QStringList& fields);
    // The defaults describe an exam that was not printed yet, of a request with both codes 0.
    QStringList fixtureDetail(const QString& cs, const QString& id, const QString& state = "N",
                              const QString& dialysis = "0", const QString& transplant = "0");
    QList<QStringList> fixtureCalls(const QString& proc);

    // --- the window ---
    void open(const QString& id, const QString& cs, const Boxes& boxes,
              std::function<void(frmRequestForm*)> script);
    // click() runs the whole print before it returns, preview included, because the modal hook
    // answers at once. Qt ignores click() on a disabled button, which is why tests check that the
    // button is enabled again after a print.
    void press(frmRequestForm* form) { form->cmdPrint()->click(); }
    void pick(frmRequestForm* form, int row);
    int previews() const { return fakes::engine().previewsShown; }

    // Declared before m_db, so that even without cleanup() the connection is destroyed before the
    // folder it was opened in.
    std::unique_ptr<labtest::TempDataFolder> m_folder;
    std::shared_ptr<lab::Connection> m_db;
    // Shared with the application state; the test keeps its own pointer to read how often the
    // employee code was asked for.
    std::shared_ptr<labtest::StubSessionUser> m_user;
    // Run by the hook once the request form is on screen. open() sets it for the length of one
    // opening.
    std::function<void(frmRequestForm*)> m_script;
    // Run while a preview is open, that is after the saves and before the window reloads its
    // details. Optional; init() clears it.
    std::function<void(QWidget*)> m_previewScript;
    // Counts how often the request form reached the modal hook. Zero after open() means that the
    // opening ended before the window was shown.
    int m_formShows = 0;
};

// --- set-up ----------------------------------------------------------------------------------

void tst_requestform::initTestCase() {
    // Qt's test mode sends the standard paths to separate test locations, so a run does not touch
    // the settings or data of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_requestform::init() {
    m_folder = std::make_unique<labtest::TempDataFolder>();
    m_db = m_folder->connect();
    // Has to come before the user and the hospital are set, since it would wipe them.
    lab::resetAppState();
    m_user = std::make_shared<labtest::StubSessionUser>();
    lab::AppState().CurrentUser = m_user;
    lab::AppState().HospitalCompany = QStringLiteral("ST. LUKE GENERAL HOSPITAL");
    lab::AppState().HospitalAddress = QStringLiteral("279 E. Rodriguez Sr. Ave., Quezon City");
    // A whole new log also brings back the defaults: 18 fields, and openings that succeed.
    fakes::engine() = fakes::EngineLog();
    fakes::registerFakeEngine();
    m_formShows = 0;
    m_script = {};
    m_previewScript = {};
    // Showing a window modally ends up here instead of in a waiting loop. The script runs on the
    // same thread, and the modal call returns to the window's code as soon as the hook returns.
    lab::Modal::setHook([this](QWidget* w) -> int {
        if (auto* form = qobject_cast<frmRequestForm*>(w)) {
            ++m_formShows;
            // The form is really shown, because the scripts send mouse and key events and set the
            // focus, which need a visible window.
            form->show();
            if (!QTest::qWaitForWindowExposed(form))
                qWarning("the request form was not exposed");
            if (m_script)
                m_script(form);
            // The form is left as the script left it. open() checks afterwards that it is hidden,
            // so hiding it is up to the code behind showModal().
            return 0;
        }
        // The preview is recognised by its object name. It is counted before its script runs, so
        // the script already sees itself included in the count.
        if (w->objectName() == QLatin1String("frmReportViewer")) {
            ++fakes::engine().previewsShown;
            fakes::engine().previewCaptions << w->windowTitle();
            if (m_previewScript)
                m_previewScript(w);
            // Closed after the script, so that the script finds the preview and the current report
            // still alive.
            w->close();
        }
        // Any other window is answered at once without being shown.
        return 0;
    });
}

// The hook goes first because it captures this object. The application state and m_db are let go
// before the folder, since both hold connections to the database inside it and an open file may
// keep the folder from being removed.
void tst_requestform::cleanup() {
    lab::Modal::setHook({});
    lab::MessageBoxService::setResponder({});
    lab::ComponentRegistry::instance().clear();
    lab::resetAppState();
    m_user.reset();
    m_db.reset();
    m_folder.reset();
}

// --- database helpers ------------------------------------------------------------------------

void tst_requestform::sql(const QString& statement, const QStringList& parameters) {
    m_db->execute(statement, parameters);
}

QString tst_requestform::value(const QString& query, const QStringList& parameters) {
    lab::RecordSet rs = m_db->query(query, parameters);
    return rs.RecordCount() > 0 ? rs.cell(0, 0) : QString();
}

// Hospital number and patient name are fixed in the statement, so even the request of the other
// patient carries them. What separates the two patients in these tests is the admission number
// alone.
void tst_requestform::addRequest(const QString& cs, const QString& adm, const QString& orNumber,
                                 const QString& date, const QString& section, int dialysis,
                                 int transplant) {
    sql(QStringLiteral("INSERT INTO Laboratory.tbLabRequest (CSNumber, AdmNum, HospNum, "
                       "PatientName, ORNumber, RequestDate, SectionCode, Physician, DialysisCode, "
                       "TransplantCode) VALUES (?, ?, 'H-000777', 'DELA CRUZ, JUANA M.', ?, ?, ?, "
                       "'DR. REYES, ANA', ?, ?)"),
        {cs, adm, orNumber, date, section, QString::number(dialysis), QString::number(transplant)});
}

// A print count of 0 shows up in the window as N, 1 as Y and 2 or more as D.
QString tst_requestform::addExam(const QString& cs, const QString& exam, int printCount,
                                 const QString& priority, const QString& remarks) {
    sql(QStringLiteral("INSERT INTO Laboratory.tbLabRequestDetail (CSNumber, ExamCode, Priority, "
                       "Remarks, PrintCount) VALUES (?, ?, ?, ?, ?)"),
        {cs, exam, priority, remarks, QString::number(printCount)});
    // The new row's id is read back as the highest one, which holds as long as ids grow with each
    // insert and nothing else inserts in between.
    return value(QStringLiteral("SELECT max(RequestDetailID) FROM Laboratory.tbLabRequestDetail"));
}

// The result and its date are arbitrary; what the tests need is that a result row exists for the
// exam.
void tst_requestform::addResult(const QString& detailId) {
    sql(QStringLiteral("INSERT INTO Laboratory.tbLabResult (RequestDetailID, Result, ResultDate) "
                       "VALUES (?, '13.5', '2026-12-02 10:00')"),
        {detailId});
}

// Patient 1000123: CS-1001 (three hematology exams, never printed), CS-1002 (one chemistry
// exam printed once), CS-1003 (its only exam has a result). Another patient's request is
// there too and must never show.
void tst_requestform::seedPatient() {
    // The dates fall from CS-1001 to CS-1003, so with the newest first they become list rows 1, 2
    // and 3. The tests pick them by these row numbers.
    addRequest("CS-1001", "1000123", "OR-55501", "2026-12-03 08:30", "HEMA", 1, 0);
    addExam("CS-1001", "HGB");
    addExam("CS-1001", "WBC", 0, "STAT", "fasting");
    addExam("CS-1001", "PLT");
    addRequest("CS-1002", "1000123", "OR-55502", "2026-12-02 09:15", "CHEM", 2, 1);
    addExam("CS-1002", "FBS", 1);
    addRequest("CS-1003", "1000123", "OR-55503", "2026-12-01 07:00", "CHEM");
    // addExam returns the id of the row it made, which ties the result to this exam.
    addResult(addExam("CS-1003", "BUN"));
    addRequest("CS-2001", "2000999", "OR-66601", "2026-12-03 10:00", "HEMA");
    addExam("CS-2001", "HGB");
}

// Has to run before addFixtureRow, which needs the table made here. The window still calls the
// procedures by their usual names; their stored steps are what changes. Calls are logged in
// fxCalls in the order they arrive.
void tst_requestform::installFixtureProcedures() {
    QStringList cols;
    // Plain text columns keep odd values such as " Y", "x" or "1.5" exactly as a test wrote them.
    for (int i = 1; i <= 12; ++i)
        cols << QStringLiteral("c%1 TEXT").arg(i);
    sql(QStringLiteral(
            "CREATE TABLE Laboratory.fxRequestInfo (Mode TEXT, CS TEXT, Ord INTEGER, %1)")
            .arg(cols.join(u',')));
    QStringList params;
    for (int i = 1; i <= 12; ++i)
        params << QStringLiteral("p%1 TEXT").arg(i);
    // SQLite fills an INTEGER PRIMARY KEY by itself with rising numbers, so Seq gives the order of
    // the calls across all three procedures.
    sql(QStringLiteral("CREATE TABLE Laboratory.fxCalls (Seq INTEGER PRIMARY KEY, Proc TEXT, %1)")
            .arg(params.join(u',')));
    // A save whose RequestDetailID reads REFUSE fails as a database error would.
    sql(QStringLiteral("CREATE TRIGGER Laboratory.fxRefuse BEFORE INSERT ON fxCalls "
                       "WHEN NEW.Proc = 'save' AND NEW.p3 = 'REFUSE' "
                       "BEGIN SELECT RAISE(ABORT, 'The save of the exam was refused.'); END"));

    const auto define = [this](const QString& name, const QString& parameters,
                               const QStringList& steps) {
        // The old steps are deleted first: a procedure that had more steps than the new one would
        // otherwise keep the surplus and run it too.
        sql(QStringLiteral("DELETE FROM Laboratory.lab_procedure_steps WHERE procedure = ?"),
            {name});
        sql(QStringLiteral("INSERT OR REPLACE INTO Laboratory.lab_procedures (name, parameters) "
                           "VALUES (?, ?)"),
            {name, parameters});
        // Steps are numbered from 1, the list index plus one.
        for (int i = 0; i < steps.size(); ++i)
            sql(QStringLiteral("INSERT INTO Laboratory.lab_procedure_steps (procedure, step, sql) "
                               "VALUES (?, ?, ?)"),
                {name, QString::number(i + 1), steps.at(i)});
    };
    // The first step logs the call, the second returns the rows. Mode 0 asks for the patient's
    // list and ignores the charge slip; mode 1 returns the exams of one slip. Neither filters by
    // admission number, so a fixture row is found under any patient. The aliases are the headings
    // the window shows.
    define("Lab_Get_RequestFormInfo", "AdmNum, CSNumber, Mode",
           {"INSERT INTO Laboratory.fxCalls (Proc, p1, p2, p3) VALUES ('info', ?1, ?2, ?3)",
            "SELECT c1 AS \"Charge Slip #\", c2 AS \"Exam Code\", c3 AS \"Exam\", c4 AS "
            "\"Section\", c5 AS \"RequestDetailID\", c6 AS \"Specimen\", c7 AS \"Dialysis\", c8 "
            "AS \"Transplant\", c9 AS \"Date Requested\", c10 AS \"Priority\", c11 AS "
            "\"Remarks\", c12 AS \"Print State\" FROM Laboratory.fxRequestInfo "
            "WHERE Mode = ?3 AND (?3 = '0' OR CS = ?2) ORDER BY Ord"});
    define("Lab_CleanUp_tbLabRequestForm", "EmployeeCode",
           {"INSERT INTO Laboratory.fxCalls (Proc, p1) VALUES ('cleanup', ?1)"});
    // Twelve parameters land in p1 to p12 in the order of the parameter list, so in a row of
    // fixtureCalls("save") index 1 is the exam code and index 2 the RequestDetailID.
    define("Lab_SaveRequestForm",
           "Module, ExamCode, RequestDetailID, EmployeeCode, CSNumber, DateRequested, Section, "
           "Priority, Remarks, Extra1, Extra2, Extra3",
           {"INSERT INTO Laboratory.fxCalls (Proc, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, "
            "p12) VALUES ('save', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"});
}

void tst_requestform::addFixtureRow(const QString& mode, const QString& cs,
                                    const QStringList& fields) {
    QStringList values = fields;
    // Short rows are filled up, because the statement has fourteen placeholders: mode, charge slip
    // and twelve fields. A list row of {"CS-1", "OR-1"} gets ten empty ones.
    while (values.size() < 12)
        values << QString();
    QStringList all = {mode, cs};
    all << values;
    // Ord is the number of rows already there, so the first row gets 0, the next 1, and the query
    // returns them in the order the test added them.
    sql(QStringLiteral("INSERT INTO Laboratory.fxRequestInfo (Mode, CS, Ord, c1, c2, c3, c4, c5, "
                       "c6, c7, c8, c9, c10, c11, c12) VALUES (?1, ?2, (SELECT count(*) FROM "
                       "Laboratory.fxRequestInfo), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                       "?14)"),
        all);
}

QStringList tst_requestform::fixtureDetail(const QString& cs, const QString& id,
                                           const QString& state, const QString& dialysis,
                                           const QString& transplant) {
    // The order is that of columns c1 to c12: the id is the fifth, the two codes the seventh and
    // eighth, the print state the last.
    return {cs,       "HGB",      "HEMOGLOBIN",       "HEMATOLOGY", id, "WHOLE BLOOD",
            dialysis, transplant, "2026-12-03 08:30", "ROUTINE",    "", state};
}

// Returns one list per call, oldest first, with twelve entries each. The clean-up logs one
// argument and the info query three, so their remaining entries hold nothing of interest.
QList<QStringList> tst_requestform::fixtureCalls(const QString& proc) {
    lab::RecordSet rs =
        m_db->query(QStringLiteral("SELECT p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12 FROM "
                                   "Laboratory.fxCalls WHERE Proc = ? ORDER BY Seq"),
                    {proc});
    QList<QStringList> out;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 12; ++c)
            row << rs.cell(r, c);
        out << row;
    }
    return out;
}

// --- window helpers --------------------------------------------------------------------------

void tst_requestform::open(const QString& id, const QString& cs, const Boxes& boxes,
                           std::function<void(frmRequestForm*)> script) {
    // The window works over a connection of its own, apart from m_db. Later openings in the same
    // test reuse it.
    if (!lab::AppState().LabConnection)
        lab::AppState().LabConnection = m_folder->connect();
    // The admission number and charge slip must be set before the first box is touched: reaching
    // for a box loads the window, and loading reads the request list for that admission number.
    frmRequestForm* form = frmRequestForm::instance();
    form->setIdNumber(id);
    form->setCSNumber(cs);
    for (const auto& [name, text] : boxes) {
        QLineEdit* edit = form->box(name);
        // A failed check leaves this helper only. The test is marked as failed, but the lines
        // after open() still run.
        QVERIFY2(edit, qPrintable(name));
        edit->setText(text);
    }
    // Set for this one opening and cleared right after it, because scripts hold references to
    // local variables of the calling test.
    m_script = std::move(script);
    form->showModal();
    m_script = {};
    // Holds after every opening, also when the script left the window open or the opening ended
    // early: the window is hidden and unloaded, so the next opening starts by loading again.
    QVERIFY(!form->isVisible());
    QVERIFY(!form->isLoaded());
}

// Row counts as the grid's own numbering does, where row 0 is the heading; the first request is
// row 1 and the table item in row 0. The list page has to be in front, since a cell on a hidden
// page cannot be clicked.
void tst_requestform::pick(frmRequestForm* form, int row) {
    form->tabMain()->setCurrentIndex(0);
    lab::RequestGrid* grid = form->grdExams();
    // Let the page lay itself out before aiming at a cell.
    QCoreApplication::processEvents();
    QTableWidgetItem* item = grid->item(row - 1, 0);
    QVERIFY(item);
    const QRect cell = grid->visualItemRect(item);
    // Mouse events aimed outside the viewport would hit no cell, and the test would fail later for
    // a reason hard to see.
    QVERIFY(grid->viewport()->rect().contains(cell.center()));
    const QPoint at = cell.center();
    // A double-click as the window system delivers it: press, release, double-click, release.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
}

// --- the tests -------------------------------------------------------------------------------

void tst_requestform::handOffFillsEveryBoxAtEachOpening() {
    seedPatient();
    // The second opening hands over different text, so values left from the first would show up as
    // a mismatch.
    for (const QString& suffix : {QString(), QStringLiteral(" (2)")}) {
        const Boxes boxes = patientBoxes(suffix);
        // Checks inside a script are worth nothing if the script does not run, as when the opening
        // ends early. The flag is tested after open() for that reason.
        bool ran = false;
        open("1000123", "CS-1001", boxes, [&](frmRequestForm* form) {
            ran = true;
            for (const auto& [name, text] : boxes) {
                QCOMPARE(form->box(name)->text(), text);
                QVERIFY(form->box(name)->isReadOnly());
            }
            // This box is not among those the opener fills; the window takes its text from the
            // charge slip number it was given.
            QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1001"));
            QCOMPARE(form->box("txtCSNum")->objectName(), QStringLiteral("txtCSNum"));
        });
        QVERIFY(ran);
    }
    // An unknown name gives a null pointer, which open() relies on when it checks each box it
    // fills.
    QVERIFY(!frmRequestForm::instance()->box("txtUnknown"));
}

void tst_requestform::openingNeverShownLeavesNothingBehind() {
    // An opener that loaded the window for one patient and gave up before showing it: the
    // next opening lists the next patient's requests, not the first one's.
    seedPatient();
    lab::AppState().LabConnection = m_folder->connect();
    frmRequestForm* form = frmRequestForm::instance();
    form->setIdNumber("2000999");
    form->setCSNumber("CS-2001");
    form->box("txtPatientName")->setText("SOMEONE ELSE");
    // The heading and the one request of the first patient. The window is loaded at this point but
    // not shown.
    QCOMPARE(form->grdExams()->Rows(), 2);
    open("1000123", "CS-1001", {{"txtHospNum", "H-000777"}}, [&](frmRequestForm* form) {
        // The heading and the second patient's three requests. The name box is empty because this
        // opener hands over the hospital number alone, so the name typed for the first patient
        // must be gone.
        QCOMPARE(form->grdExams()->Rows(), 4);
        QCOMPARE(form->box("txtPatientName")->text(), QString());
        QCOMPARE(form->box("txtHospNum")->text(), QStringLiteral("H-000777"));
    });
}

void tst_requestform::loadShowsListAndActivationShowsDetails() {
    seedPatient();
    frmRequestForm* form = frmRequestForm::instance();
    form->setIdNumber("1000123");
    form->setCSNumber("CS-1001");
    // Touching a box loads the window: the list is there before it is shown.
    lab::AppState().LabConnection = m_folder->connect();
    QVERIFY(form->box("txtRefNum"));
    QCOMPARE(form->grdExams()->Rows(), 4);
    // Loading leaves the list page in front. The switch to the details page belongs to activation
    // and is checked in the script below.
    QCOMPARE(form->tabMain()->currentIndex(), 0);

    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        QCOMPARE(form->windowTitle(), QStringLiteral("Request Form"));
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->lblRequestTitle()->text(), QStringLiteral("Laboratory Request Form"));

        QTabWidget* tabs = form->tabMain();
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("&List of Patient's Requests"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("&Request Details"));
        QVERIFY(tabs->isTabEnabled(0) && tabs->isTabEnabled(1));
        // The last two pages exist but cannot be entered.
        QVERIFY(!tabs->isTabEnabled(2) && !tabs->isTabEnabled(3));

        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1001"));
        QVERIFY(form->cmdPrint()->isEnabled());
        QCOMPARE(form->cmdPrint()->text(), PrintCaption);
        QVERIFY(form->cmdPrint()->hasNormalColour());
        QCOMPARE(form->cmdClose()->text(), QStringLiteral("&Close"));

        // The list: every request of the patient, newest first, as the database returns it.
        lab::RequestGrid* list = form->grdExams();
        QCOMPARE(list->Rows(), 4);
        // Four data columns and the fixed column 0, whose text is empty. The fixed column is drawn
        // by the vertical header, so grid column c is column c - 1 of the underlying table widget.
        QCOMPARE(list->Cols(), 5);
        QCOMPARE(list->TextMatrix(0, 1), QStringLiteral("Charge Slip #"));
        QCOMPARE(list->TextMatrix(0, 2), QStringLiteral("O.R. #"));
        QCOMPARE(list->TextMatrix(0, 3), QStringLiteral("Date Requested"));
        QCOMPARE(list->TextMatrix(0, 4), QStringLiteral("Section"));
        QCOMPARE(list->TextMatrix(1, 1), QStringLiteral("CS-1001"));
        QCOMPARE(list->TextMatrix(1, 2), QStringLiteral("OR-55501"));
        QCOMPARE(list->TextMatrix(3, 1), QStringLiteral("CS-1003"));
        QCOMPARE(list->TextMatrix(1, 0), QString());
        // Widths are given in twips, 1440 to the inch: at 96 dots per inch, 3000 twips are 200
        // pixels. The first value is the fixed column, the next two are grid columns 1 and 2.
        QCOMPARE(list->verticalHeader()->width(), lab::twipsToPixelsX(500));
        QCOMPARE(list->columnWidth(0), lab::twipsToPixelsX(3000));
        QCOMPARE(list->columnWidth(1), lab::twipsToPixelsX(4000));

        // The details of CS-1001: three exams, hidden columns 5 and 7 to 11.
        lab::RequestGrid* details = form->grdRequests();
        // The heading and three exams, with twelve data columns beside the fixed one.
        QCOMPARE(details->Rows(), 4);
        QCOMPARE(details->Cols(), 13);
        QCOMPARE(details->TextMatrix(0, 3), QStringLiteral("Exam"));
        QCOMPARE(details->TextMatrix(0, 12), QStringLiteral("Print State"));
        QCOMPARE(details->TextMatrix(1, 2), QStringLiteral("HGB"));
        QCOMPARE(details->TextMatrix(3, 2), QStringLiteral("PLT"));
        // The entry at c - 1 belongs to grid column c, and 0 stands for hidden. Note the two
        // numberings in the loop: isColHidden takes the grid's column, columnWidth the table
        // widget's, which is one less.
        const int widths[] = {1500, 1000, 3000, 1000, 0, 2000, 0, 0, 0, 0, 0};
        for (int c = 1; c <= 11; ++c) {
            QCOMPARE(details->isColHidden(c), widths[c - 1] == 0);
            if (widths[c - 1] > 0)
                QCOMPARE(details->columnWidth(c - 1), lab::twipsToPixelsX(widths[c - 1]));
        }
        QVERIFY(!details->isColHidden(12));

        // The stored codes select the entries by index. CS-1001 was seeded with dialysis 1 and
        // transplant 0, which gives the second and the first entry.
        QCOMPARE(form->cboDialysis()->count(), 3);
        QCOMPARE(form->cboDialysis()->itemText(2), QStringLiteral("Post-Dialysis"));
        QCOMPARE(form->cboDialysis()->currentText(), QStringLiteral("Pre-Dialysis"));
        QCOMPARE(form->cboTransplant()->count(), 2);
        QCOMPARE(form->cboTransplant()->currentText(), QStringLiteral("Non-Transplant"));

        // Centred on the screen.
        const QPoint centre = form->screen()->availableGeometry().center();
        // Two pixels of play allow for rounding when sizes are odd. The vertical position is not
        // checked.
        QVERIFY(qAbs(form->geometry().center().x() - centre.x()) <= 2);
    });
}

// The state has to match exactly. A lower-case letter or a blank on either side is treated like N,
// so such a request gets the plain caption and the normal colour.
void tst_requestform::printStateDecidesTheButton_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("secondRowState");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("N") << "N"
                       << "N" << PrintCaption << false;
    QTest::newRow("Y") << "Y"
                       << "N" << RePrintCaption << false;
    // Y and D share the caption; D differs by its colour.
    QTest::newRow("D") << "D"
                       << "N" << RePrintCaption << true;
    QTest::newRow("empty") << ""
                           << "N" << PrintCaption << false;
    QTest::newRow("lower y") << "y"
                             << "N" << PrintCaption << false;
    QTest::newRow("lower d") << "d"
                             << "N" << PrintCaption << false;
    QTest::newRow("blank before Y") << " Y"
                                    << "N" << PrintCaption << false;
    QTest::newRow("blank after D") << "D "
                                   << "N" << PrintCaption << false;
    // The exams of one request may be in different states. The first row decides for the whole
    // window, so the D in the second has no effect.
    QTest::newRow("only row 1 counts") << "N"
                                       << "D" << PrintCaption << false;
}

void tst_requestform::printStateDecidesTheButton() {
    QFETCH(QString, state);
    QFETCH(QString, secondRowState);
    QFETCH(QString, caption);
    QFETCH(bool, duplicate);
    installFixtureProcedures();
    // The list row has an empty charge slip because the list query does not look at it.
    addFixtureRow("0", "", {"CS-1", "OR-1"});
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1", state));
    // The second exam has its own id and state, so a window that looked at the last row would fail
    // the final data row.
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "2", secondRowState));
    bool ran = false;
    open("1000123", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        QCOMPARE(form->cmdPrint()->text(), caption);
        QCOMPARE(isDuplicateColour(form->cmdPrint()), duplicate);
        QCOMPARE(form->cmdPrint()->hasNormalColour(), !duplicate);
    });
    QVERIFY(ran);
}

// A code is an index into the drop-down list: 0 to 2 for dialysis, 0 and 1 for transplant. What is
// not a whole number in that range selects nothing, so the box is blank instead of falling back to
// the first entry.
void tst_requestform::dialysisAndTransplantCodes_data() {
    QTest::addColumn<QString>("dialysisCode");
    QTest::addColumn<QString>("transplantCode");
    QTest::addColumn<QString>("dialysis");
    QTest::addColumn<QString>("transplant");
    QTest::newRow("0 0") << "0"
                         << "0"
                         << "None"
                         << "Non-Transplant";
    QTest::newRow("1 1") << "1"
                         << "1"
                         << "Pre-Dialysis"
                         << "Transplant";
    QTest::newRow("2 0") << "2"
                         << "0"
                         << "Post-Dialysis"
                         << "Non-Transplant";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("not a number") << "x"
                                  << "x"
                                  << ""
                                  << "";
    // 5 is past the three dialysis entries, and 2 is just past the two transplant entries.
    QTest::newRow("beyond the list") << "5"
                                     << "2"
                                     << ""
                                     << "";
    QTest::newRow("negative") << "-1"
                              << "-1"
                              << ""
                              << "";
    // Neither value may be cut to a whole number: 1.5 would become Pre-Dialysis and 0.5
    // Non-Transplant.
    QTest::newRow("not whole") << "1.5"
                               << "0.5"
                               << ""
                               << "";
}

void tst_requestform::dialysisAndTransplantCodes() {
    QFETCH(QString, dialysisCode);
    QFETCH(QString, transplantCode);
    QFETCH(QString, dialysis);
    QFETCH(QString, transplant);
    installFixtureProcedures();
    addFixtureRow("0", "", {"CS-1", "OR-1"});
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1", "N", dialysisCode, transplantCode));
    // A second row with other codes: only the first row speaks for the request.
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "2", "N", "1", "1"));
    bool ran = false;
    open("1000123", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        QCOMPARE(form->cboDialysis()->currentText(), dialysis);
        QCOMPARE(form->cboTransplant()->currentText(), transplant);
        // A blank text has to come from having no selection, index -1, and not from an entry with
        // empty text.
        QCOMPARE(form->cboDialysis()->currentIndex() == -1, dialysis.isEmpty());
        // Printed as well, to follow the text into the report, blank or not.
        press(form);
    });
    QVERIFY(ran);
    QCOMPARE(fakes::engine().reports.size(), std::size_t(1));
    const QStringList values = fakes::engine().reports.front().values;
    // Index 12 is the thirteenth report parameter. The report takes transplant before dialysis,
    // the reverse of the order in the rows.
    QCOMPARE(values.value(12), transplant);
    QCOMPARE(values.value(13), dialysis);
}

void tst_requestform::threeRowsAreSavedInOrderThenPrinted() {
    // The fixture rows mix blanks, letter case and section names to show which values are passed
    // on as they are and which ones the report gets in another form.
    installFixtureProcedures();
    addFixtureRow("0", "", {"CS-77", "OR-9001", "2026-12-03 08:30", "HEMATOLOGY"});
    addFixtureRow("1", "CS-77",
                  {"CS-77", "HGB", "HEMOGLOBIN", " hematology ", "11", "WHOLE BLOOD", "1", "1",
                   "2026-12-03 08:30", "ROUTINE", "", "N"});
    addFixtureRow("1", "CS-77",
                  {"CS-77 ", "WBC", "WHITE BLOOD CELL COUNT", "Hematology", "12", "WHOLE BLOOD",
                   "0", "0", "2026-12-03 08:31", "STAT", "  call ward 3 ", "N"});
    addFixtureRow("1", "CS-77-LAST",
                  {"CS-77-LAST", "PLT", "PLATELET COUNT", "HEMA", "13", "WHOLE BLOOD", "2", "0",
                   "2026-12-03 08:32", "ROUTINE", "x", "Y"});
    // The third row is under another charge slip in the fixture so that the last row's field 1
    // can be told apart; it is listed under CS-77 by the query below.
    sql("UPDATE Laboratory.fxRequestInfo SET CS = 'CS-77' WHERE c1 = 'CS-77-LAST'");

    bool ran = false;
    open("1000123", "CS-77", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        QCOMPARE(form->grdRequests()->Rows(), 4);
        // A selection the user changed is what the form prints.
        form->cboDialysis()->setCurrentIndex(2);
        // Opening and displaying a request does not ask for the employee code; the count at the
        // end therefore belongs to the print alone.
        QCOMPARE(m_user->employeeCodeReads, 0);
        press(form);
        QCOMPARE(form->tabMain()->currentIndex(), 1);
        QVERIFY(form->cmdPrint()->isEnabled());
    });
    QVERIFY(ran);

    // One clean-up for the whole print, not one per exam. It is limited to the employee who
    // prints.
    const QList<QStringList> cleanups = fixtureCalls("cleanup");
    QCOMPARE(cleanups.size(), 1);
    QCOMPARE(cleanups.at(0).at(0), QStringLiteral("EMP-0042"));
    const QList<QStringList> saves = fixtureCalls("save");
    QCOMPARE(saves.size(), 3);
    // The order is module, exam code, detail id, employee, charge slip, date, section, priority,
    // remarks and three unused extras. Section, charge slip and remarks keep their blanks and
    // case. Specimen, both codes and the print state are not passed.
    QCOMPARE(saves.at(0), QStringList({"LB", "HGB", "11", "EMP-0042", "CS-77", "2026-12-03 08:30",
                                       " hematology ", "ROUTINE", "", "", "", ""}));
    QCOMPARE(saves.at(1), QStringList({"LB", "WBC", "12", "EMP-0042", "CS-77 ", "2026-12-03 08:31",
                                       "Hematology", "STAT", "  call ward 3 ", "", "", ""}));
    QCOMPARE(saves.at(2), QStringList({"LB", "PLT", "13", "EMP-0042", "CS-77-LAST",
                                       "2026-12-03 08:32", "HEMA", "ROUTINE", "x", "", "", ""}));
    // The clean-up came first.
    QCOMPARE(value("SELECT min(Seq) FROM Laboratory.fxCalls WHERE Proc = 'cleanup'").toInt() <
                 value("SELECT min(Seq) FROM Laboratory.fxCalls WHERE Proc = 'save'").toInt(),
             true);
    // The employee code is read at every use: clean-up, three saves, the report.
    QCOMPARE(m_user->employeeCodeReads, 5);

    // One report for the whole request, however many exams it has.
    QCOMPARE(fakes::engine().reports.size(), std::size_t(1));
    const fakes::OpenedReport& report = fakes::engine().reports.front();
    QCOMPARE(report.path, lab::programFile("LabRequestForm.RPT"));
    QCOMPARE(report.title, QStringLiteral("ST. LUKE GENERAL HOSPITAL"));
    // The fake table starts out in another database, so this single entry shows that the window
    // redirected the table once before printing.
    QCOMPARE(report.locations, QStringList({"LABORATORY.dbo.vwRequestFormPrint"}));
    // Three entries need care. The section is HEMATOLOGY although the rows spell it in three ways.
    // Post-Dialysis is the entry the user chose, not the Pre-Dialysis of code 1 in the first row.
    // The charge slip appears twice: at index 9 as shown in the window, CS-77, and at index 17 as
    // found in the last row, CS-77-LAST.
    const QStringList expected = {"279 E. Rodriguez Sr. Ave., Quezon City",
                                  "",
                                  "H-000777",
                                  "1000123",
                                  "DELA CRUZ, JUANA M.",
                                  "47",
                                  "F",
                                  "312-B",
                                  "PRIVATE",
                                  "CS-77",
                                  "OR-55501",
                                  "HEMATOLOGY",
                                  "Transplant",
                                  "Post-Dialysis",
                                  "DR. REYES, ANA",
                                  "IN-PATIENT",
                                  "EMP-0042",
                                  "CS-77-LAST"};
    QCOMPARE(report.values, expected);
    QCOMPARE(fakes::engine().previewCaptions, QStringList({"LABORATORY REQUEST FORM"}));
    // The current report is released once the preview is over.
    QVERIFY(!lab::AppState().CurrentReport);
}

// A number, blanks around it allowed, is an in-patient. A capital T in front means cash basis, and
// a capital C at the very end adds the regular patient to it. Anything else, empty text included,
// is a regular patient.
void tst_requestform::classification_data() {
    QTest::addColumn<QString>("admission");
    QTest::addColumn<QString>("text");
    QTest::newRow("digits") << "12345"
                            << "IN-PATIENT";
    QTest::newRow("digits in blanks") << " 12345 "
                                      << "IN-PATIENT";
    // Sign, decimals and exponent count as a number, so digits alone are not required.
    QTest::newRow("signed decimal") << "-12.5e3"
                                    << "IN-PATIENT";
    QTest::newRow("T..C") << "T123C"
                          << "REGULAR-PATIENT CASH BASIS";
    QTest::newRow("blanks before T..C") << "  T123C"
                                        << "REGULAR-PATIENT CASH BASIS";
    // Blanks before the T are skipped, but a blank after the C hides it: "  T123C" is a regular
    // patient on cash basis, "T123C " is cash basis only.
    QTest::newRow("blank after C") << "T123C "
                                   << "CASH BASIS";
    QTest::newRow("T without C") << "T123"
                                 << "CASH BASIS";
    QTest::newRow("lower t") << "t123C"
                             << "REGULAR-PATIENT";
    QTest::newRow("other letter") << "A123"
                                  << "REGULAR-PATIENT";
    // With a lower-case c the T still counts, so cash basis remains; a lower-case t loses both.
    QTest::newRow("lower c") << "T123c"
                             << "CASH BASIS";
    QTest::newRow("empty") << ""
                           << "REGULAR-PATIENT";
    QTest::newRow("blanks only") << "   "
                                 << "REGULAR-PATIENT";
}

void tst_requestform::classification() {
    QFETCH(QString, admission);
    QFETCH(QString, text);
    installFixtureProcedures();
    // There is no list row here. Details are found by the charge slip alone, so the request can be
    // printed although the patient's list is empty.
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1"));
    Boxes boxes = patientBoxes();
    // The admission number in the box is replaced, while the one given to open() stays 1000123.
    // The classification therefore has to come from the box.
    for (auto& box : boxes)
        if (box.first == QLatin1String("txtAdmNum"))
            box.second = admission;
    open("1000123", "CS-1", boxes, [&](frmRequestForm* form) { press(form); });
    QCOMPARE(fakes::engine().reports.size(), std::size_t(1));
    QCOMPARE(fakes::engine().reports.front().values.value(15), text);
    // The report also gets the admission number as typed, blanks included.
    QCOMPARE(fakes::engine().reports.front().values.value(3), admission);
}

// Both answers must end in a reload; what differs is whether anything is saved or printed.
void tst_requestform::duplicateCopyAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void tst_requestform::duplicateCopyAsksFirst() {
    QFETCH(bool, yes);
    installFixtureProcedures();
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1", "D"));
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "2", "D"));
    labtest::ScriptedMessageBoxes boxes;
    // The expectation names the first sentence of the question. The full text, with its second
    // line, is compared further down.
    boxes.expect("A duplicate copy of this request form has already been printed.",
                 yes ? MsgResult::Yes : MsgResult::No, "Request With Duplicate Copy");
    open("1000123", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        // Starting from the list page makes the reload visible: without it, the page would still
        // be 0 after the press.
        form->tabMain()->setCurrentIndex(0);
        press(form);
        // Reloaded either way: page 1 again, the button enabled and still showing D.
        QCOMPARE(form->tabMain()->currentIndex(), 1);
        QVERIFY(form->cmdPrint()->isEnabled());
        QVERIFY(isDuplicateColour(form->cmdPrint()));
    });
    QVERIFY(boxes.verify());
    QCOMPARE(boxes.count(), 1);
    const lab::MessageRequest& question = boxes.last();
    QCOMPARE(question.text,
             QStringLiteral("A duplicate copy of this request form has already been printed.\n"
                            "Are you sure you would like to produce another copy?"));
    QCOMPARE(question.icon, lab::MsgIcon::Question);
    QCOMPARE(question.buttons, lab::MsgButtons::YesNo);

    // With Yes, one clean-up and one save for each of the two exams. With No, the procedures that
    // write must not be called at all.
    QCOMPARE(fixtureCalls("cleanup").size(), yes ? 1 : 0);
    QCOMPARE(fixtureCalls("save").size(), yes ? 2 : 0);
    QCOMPARE(previews(), yes ? 1 : 0);
    // Activation and the reload after the press.
    QCOMPARE(fixtureCalls("info").size(), 1 + 1 + 1);
}

void tst_requestform::printStateMovesThroughPresses() {
    seedPatient();
    labtest::ScriptedMessageBoxes boxes;
    // Three presses but one expected question, since the first two find the request in states N
    // and Y.
    boxes.expect("A duplicate copy", MsgResult::Yes);
    // Joins the print counts of the three exams, in the order they were added, into a text such as
    // "1,1,1".
    const QString counts = "SELECT group_concat(PrintCount, ',') FROM (SELECT PrintCount FROM "
                           "Laboratory.tbLabRequestDetail WHERE CSNumber = 'CS-1001' ORDER BY "
                           "RequestDetailID)";
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        QCOMPARE(form->grdRequests()->TextMatrix(1, 12), QStringLiteral("N"));

        press(form); // N: no question
        // Each print raises the count of each exam by one. The state follows from the count: 0 is
        // N, 1 is Y, and from 2 on it stays D.
        QCOMPARE(value(counts), QStringLiteral("1,1,1"));
        QCOMPARE(form->grdRequests()->TextMatrix(1, 12), QStringLiteral("Y"));
        QCOMPARE(form->cmdPrint()->text(), RePrintCaption);
        QVERIFY(form->cmdPrint()->hasNormalColour());
        QVERIFY(form->cmdPrint()->isEnabled());
        QCOMPARE(boxes.count(), 0);

        press(form); // Y: no question either
        QCOMPARE(value(counts), QStringLiteral("2,2,2"));
        QCOMPARE(form->grdRequests()->TextMatrix(1, 12), QStringLiteral("D"));
        QVERIFY(isDuplicateColour(form->cmdPrint()));
        QCOMPARE(boxes.count(), 0);

        press(form); // D: asked, Yes
        // The box count goes from 0 to 1 here, which ties the question to the third press.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(value(counts), QStringLiteral("3,3,3"));
        QVERIFY(isDuplicateColour(form->cmdPrint()));
    });
    QCOMPARE(previews(), 3);
    // The staging rows are those of the last print only, counted as a re-print.
    QCOMPARE(value("SELECT count(*) FROM Laboratory.vwRequestFormPrint WHERE EmployeeCode = "
                   "'EMP-0042' AND CSNumber = 'CS-1001' AND PrintCount = 3"),
             QStringLiteral("3"));
    // Without a filter there are still three rows. Had the clean-up not removed those of the first
    // two prints, there would be nine.
    QCOMPARE(value("SELECT count(*) FROM Laboratory.vwRequestFormPrint"), QStringLiteral("3"));
    // back() is the report of the third press; each press opened one of its own.
    QCOMPARE(fakes::engine().reports.back().values.value(16), QStringLiteral("EMP-0042"));
    QCOMPARE(fakes::engine().reports.back().values.value(17), QStringLiteral("CS-1001"));
    QCOMPARE(fakes::engine().reports.back().values.value(11), QStringLiteral("HEMATOLOGY"));
}

void tst_requestform::failingSavePrintsNothing() {
    seedPatient();
    // PLT was added last, so it has the highest id of this request and is the last one to be
    // saved.
    const QString third = value("SELECT max(RequestDetailID) FROM Laboratory.tbLabRequestDetail "
                                "WHERE CSNumber = 'CS-1001'");
    // Refuses the staging row of the third exam and lets the first two through. RAISE(ABORT)
    // undoes the failing statement only, so what was saved before it stays.
    sql(QStringLiteral("CREATE TRIGGER Laboratory.fxRefuseThird BEFORE INSERT ON tbLabRequestForm "
                       "WHEN NEW.RequestDetailID = '%1' BEGIN SELECT RAISE(ABORT, 'The laboratory "
                       "database refused the save.'); END")
            .arg(third));
    labtest::ScriptedMessageBoxes boxes;
    boxes.expect("The laboratory database refused the save.", MsgResult::Ok,
                 lab::applicationTitle());
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        // The error is shown from within the press. It must not escape from it, or the checks
        // below would not be reached.
        press(form);
        QVERIFY(form->isVisible());
        QVERIFY(form->cmdPrint()->isEnabled());
        // The window shows what the database holds: two exams saved, the third not.
        lab::RequestGrid* grid = form->grdRequests();
        // The reload takes place after a failure too. The first row is now Y, which turns the
        // caption into the re-print one even though nothing was printed.
        QCOMPARE(grid->TextMatrix(1, 12), QStringLiteral("Y"));
        QCOMPARE(grid->TextMatrix(2, 12), QStringLiteral("Y"));
        QCOMPARE(grid->TextMatrix(3, 12), QStringLiteral("N"));
        QCOMPARE(form->cmdPrint()->text(), RePrintCaption);
        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1001"));
    });
    QVERIFY(boxes.verify());
    QCOMPARE(previews(), 0);
    // The report is opened after the last save, so a failing save means that the engine is not
    // even asked.
    QCOMPARE(fakes::engine().reports.size(), std::size_t(0));
    // The two rows saved before the failure are still there; the saves are not undone together.
    QCOMPARE(value("SELECT count(*) FROM Laboratory.tbLabRequestForm"), QStringLiteral("2"));
}

void tst_requestform::reportFailureKeepsWindowUsable() {
    installFixtureProcedures();
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1"));
    // Set after init() has replaced the log, and read by the fake each time a report is opened.
    fakes::engine().failOpen = true;
    labtest::ScriptedMessageBoxes boxes;
    boxes.expect("the template cannot be read", MsgResult::Ok, lab::applicationTitle());
    open("1000123", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        press(form);
        QVERIFY(form->isVisible());
        QVERIFY(form->cmdPrint()->isEnabled());
        // Once the engine works again, so does the button.
        fakes::engine().failOpen = false;
        press(form);
    });
    QVERIFY(boxes.verify());
    QCOMPARE(previews(), 1);
    // One exam and two presses give two saves but one preview: the failed press had already saved
    // its exam when the report could not be opened.
    QCOMPARE(fixtureCalls("save").size(), 2);
    // Neither the failed opening nor the finished preview may leave a current report behind.
    QVERIFY(!lab::AppState().CurrentReport);
}

void tst_requestform::requestWithResultsClosesTheWindow() {
    seedPatient();
    labtest::ScriptedMessageBoxes boxes;
    boxes.expect(ResultMessage, MsgResult::Ok, ResultCaption);
    // The only exam of CS-1003 has a result, so the details query returns no rows. The window
    // reports this during activation and ends the opening, and the script would run only if the
    // form reached the modal hook.
    open("1000123", "CS-1003", patientBoxes(),
         [&](frmRequestForm*) { QFAIL("the window stayed open for a request with results"); });
    QVERIFY(boxes.verify());
    QCOMPARE(boxes.last().icon, lab::MsgIcon::Information);
    QCOMPARE(boxes.last().buttons, lab::MsgButtons::Ok);
    QCOMPARE(m_formShows, 0);

    // A request of another patient is out of reach as well.
    boxes.expect(ResultMessage, MsgResult::Ok, ResultCaption);
    // CS-2001 exists, but under another admission number, so its details come back empty as well
    // and the user sees the same message. An empty script is allowed; the hook skips it.
    open("1000123", "CS-2001", patientBoxes(), {});
    QVERIFY(boxes.verify());
    QCOMPARE(m_formShows, 0);
}

// Both cases break the reload after a print that itself succeeded. They differ in the outcome:
// missing details close the window, a database error leaves it open.
void tst_requestform::reloadAfterPrint_data() {
    QTest::addColumn<bool>("resultEntered"); // else the reload itself fails
    QTest::newRow("result entered meanwhile") << true;
    QTest::newRow("reload fails") << false;
}

void tst_requestform::reloadAfterPrint() {
    QFETCH(bool, resultEntered);
    installFixtureProcedures();
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1"));
    // While the preview is open, the request gets its result (its details are gone), or
    // the details can no longer be read at all.
    m_previewScript = [&](QWidget*) {
        if (resultEntered)
            sql("DELETE FROM Laboratory.fxRequestInfo");
        else
            sql("DROP TABLE Laboratory.fxRequestInfo");
    };
    labtest::ScriptedMessageBoxes boxes;
    if (resultEntered)
        boxes.expect(ResultMessage, MsgResult::Ok, ResultCaption);
    else
        boxes.expect("fxRequestInfo", MsgResult::Ok, lab::applicationTitle());
    bool ran = false;
    open("1000123", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        press(form);
        QVERIFY(boxes.verify());
        QCOMPARE(previews(), 1);
        if (resultEntered) {
            // The window closed itself during the press, while the script still holds a pointer to
            // it.
            QVERIFY(!form->isVisible());
        } else {
            // The window stays, showing what it showed; the user may try again.
            QVERIFY(form->isVisible());
            QVERIFY(form->cmdPrint()->isEnabled());
            // The heading and the one exam read before the print. A failed reload must not empty
            // the grid.
            QCOMPARE(form->grdRequests()->Rows(), 2);
            // Closes the window the way a user would, since nothing else has closed it in this
            // case.
            QTest::keyClick(form->cmdPrint(), Qt::Key_Escape);
        }
    });
    QVERIFY(ran);
}

void tst_requestform::patientWithoutRequests() {
    // No row for mode 0 is added, so the list stays empty while the details of CS-1 can still be
    // read.
    installFixtureProcedures();
    addFixtureRow("1", "CS-1", fixtureDetail("CS-1", "1"));
    bool ran = false;
    open("", "CS-1", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        // Just the heading. The details grid next to it has its heading and one exam.
        QCOMPARE(form->grdExams()->Rows(), 1);
        QCOMPARE(form->grdRequests()->Rows(), 2);
        QVERIFY(form->cmdPrint()->isEnabled());
        // Double-clicking the empty list does nothing.
        form->tabMain()->setCurrentIndex(0);
        // There is no cell to aim at, so a fixed point inside the viewport is used. pick() cannot
        // serve here because it insists on an item.
        QTest::mouseDClick(form->grdExams()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(form->tabMain()->currentIndex(), 0);
    });
    QVERIFY(ran);
    // The empty admission number went to the database as it was.
    const QList<QStringList> info = fixtureCalls("info");
    // One call for the list while loading, one for the details at activation; the double-click
    // added none.
    QCOMPARE(info.size(), 2);
    // The arguments are admission number, charge slip and mode. The list is asked for with an
    // empty charge slip even though the window already knows CS-1.
    QCOMPARE(info.at(0).mid(0, 3), QStringList({"", "", "0"}));
    QCOMPARE(info.at(1).mid(0, 3), QStringList({"", "CS-1", "1"}));
}

void tst_requestform::pickShowsThePickedRequest() {
    // A duplicate-printed request picked after a not-printed one and back again.
    seedPatient();
    // The oldest date puts this request at the end of the list, row 4, and a print count of 2
    // gives it the state D.
    addRequest("CS-1004", "1000123", "OR-55504", "2026-11-30 07:00", "SERO");
    addExam("CS-1004", "HBSAG", 2);
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        lab::RequestGrid* list = form->grdExams();
        QCOMPARE(list->TextMatrix(2, 1), QStringLiteral("CS-1002"));
        pick(form, 2);
        QCOMPARE(form->tabMain()->currentIndex(), 1);
        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1002"));
        // The O.R. number now belongs to the picked request. The opener had handed over OR-55501.
        QCOMPARE(form->box("txtRefNum")->text(), QStringLiteral("OR-55502"));
        QCOMPARE(form->grdRequests()->Rows(), 2);
        QCOMPARE(form->grdRequests()->TextMatrix(1, 2), QStringLiteral("FBS"));
        QCOMPARE(form->cmdPrint()->text(), RePrintCaption);
        // The selections follow the picked request too: CS-1002 was seeded with dialysis 2 and
        // transplant 1.
        QCOMPARE(form->cboDialysis()->currentText(), QStringLiteral("Post-Dialysis"));
        QCOMPARE(form->cboTransplant()->currentText(), QStringLiteral("Transplant"));
        QCOMPARE(list->Rows(), 5);
        // A pick changes the box but not the number the opener gave, so code that needs the
        // request on screen has to read the box.
        QCOMPARE(form->CSNumber(), QStringLiteral("CS-1001"));

        QCOMPARE(list->TextMatrix(4, 1), QStringLiteral("CS-1004"));
        pick(form, 4);
        QVERIFY(isDuplicateColour(form->cmdPrint()));

        // Back to the request never printed: the button says so again.
        pick(form, 1);
        // Caption and colour have to be set on each display, not just when they differ from the
        // normal ones; otherwise the look of CS-1004 would stay on the button.
        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1001"));
        QCOMPARE(form->cmdPrint()->text(), PrintCaption);
        QVERIFY(form->cmdPrint()->hasNormalColour());
        QCOMPARE(form->grdRequests()->Rows(), 4);
    });
}

void tst_requestform::pickOfRequestWithResultKeepsTheShownOne() {
    seedPatient();
    labtest::ScriptedMessageBoxes boxes;
    open("1000123", "CS-1002", patientBoxes(), [&](frmRequestForm* form) {
        // OR-55501 belongs to CS-1001, but it is what the opener put into the box. Opening keeps
        // that text; a pick replaces it.
        QCOMPARE(form->box("txtRefNum")->text(), QStringLiteral("OR-55501")); // the opener's
        // Set here and not before open(), so the message has to come from the pick and not from
        // the opening.
        boxes.expect(ResultMessage, MsgResult::Ok, ResultCaption);
        QCOMPARE(form->grdExams()->TextMatrix(3, 1), QStringLiteral("CS-1003"));
        pick(form, 3);
        QVERIFY(boxes.verify());
        QVERIFY(form->isVisible());
        // A refused pick changes nothing: boxes, details and button still describe CS-1002. The
        // new details therefore have to be known before any part of the display is overwritten.
        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1002"));
        QCOMPARE(form->box("txtRefNum")->text(), QStringLiteral("OR-55501"));
        QCOMPARE(form->grdRequests()->Rows(), 2);
        QCOMPARE(form->grdRequests()->TextMatrix(1, 2), QStringLiteral("FBS"));
        QCOMPARE(form->cmdPrint()->text(), RePrintCaption);
    });
}

void tst_requestform::printOfPickedRequestReloadsIt() {
    seedPatient();
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        pick(form, 2); // CS-1002, printed once
        // The print and the reload after it both have to use the picked charge slip, not the
        // CS-1001 given at the opening.
        press(form);
        QCOMPARE(form->box("txtCSNum")->text(), QStringLiteral("CS-1002"));
        QCOMPARE(form->box("txtRefNum")->text(), QStringLiteral("OR-55502"));
        QCOMPARE(form->grdRequests()->TextMatrix(1, 2), QStringLiteral("FBS"));
        // The exam had been printed once, so this print raises its count from 1 to 2 and its state
        // from Y to D.
        QCOMPARE(form->grdRequests()->TextMatrix(1, 12), QStringLiteral("D"));
        QVERIFY(isDuplicateColour(form->cmdPrint()));
    });
    QCOMPARE(fakes::engine().reports.size(), std::size_t(1));
    // Index 9 is the charge slip, 10 the O.R. number and 11 the section. The request was stored
    // with the section CHEM and is printed with the full section name.
    QCOMPARE(fakes::engine().reports.front().values.value(9), QStringLiteral("CS-1002"));
    QCOMPARE(fakes::engine().reports.front().values.value(10), QStringLiteral("OR-55502"));
    QCOMPARE(fakes::engine().reports.front().values.value(11),
             QStringLiteral("CLINICAL CHEMISTRY"));
    QCOMPARE(value("SELECT PrintCount FROM Laboratory.tbLabRequestDetail WHERE CSNumber = "
                   "'CS-1002'"),
             QStringLiteral("2"));
    // The request first shown was left alone: the highest count among its exams is still 0.
    QCOMPARE(value("SELECT max(PrintCount) FROM Laboratory.tbLabRequestDetail WHERE CSNumber = "
                   "'CS-1001'"),
             QStringLiteral("0"));
}

void tst_requestform::listFailureEndsTheOpening() {
    seedPatient();
    // Calling a procedure that is not registered fails with an error that names it, which is the
    // text expected below.
    sql("DELETE FROM Laboratory.lab_procedures WHERE name = 'Lab_Get_RequestFormInfo'");
    labtest::ScriptedMessageBoxes boxes;
    // Has to be in place before open(), since loading the list begins as soon as the first box is
    // filled.
    boxes.expect("Lab_Get_RequestFormInfo", MsgResult::Ok, lab::applicationTitle());
    open("1000123", "CS-1001", patientBoxes(),
         [&](frmRequestForm*) { QFAIL("the window opened without its requests"); });
    QVERIFY(boxes.verify());
    QCOMPARE(m_formShows, 0);
}

// Each row names a widget and the page it has to be looked for on, because a widget on a hidden
// page cannot take the focus. An empty name stands for pressing the Close button instead.
void tst_requestform::escapeAndCloseCloseTheWindow_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("page");
    QTest::newRow("name box") << "txtPatientName" << 1;
    QTest::newRow("request list") << "grdExams" << 0;
    QTest::newRow("details grid") << "grdRequests" << 1;
    QTest::newRow("dialysis box") << "cboDialysis" << 1;
    // Date and time editors, grids and drop-down lists handle keys of their own, so each kind is
    // tried to see that Escape still reaches the window.
    QTest::newRow("date picker") << "dtCollectDate" << 0;
    QTest::newRow("time picker") << "DTPicker4" << 0;
    QTest::newRow("print button") << "cmdPrint" << 1;
    QTest::newRow("Close pressed") << "" << 1;
}

void tst_requestform::escapeAndCloseCloseTheWindow() {
    QFETCH(QString, focus);
    QFETCH(int, page);
    seedPatient();
    bool ran = false;
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        ran = true;
        form->tabMain()->setCurrentIndex(page);
        if (focus.isEmpty()) {
            QTest::mouseClick(form->cmdClose(), Qt::LeftButton);
        } else {
            // Looked up by object name, so renaming one of these widgets in the window breaks this
            // test.
            auto* target = form->findChild<QWidget*>(focus);
            QVERIFY(target);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
        }
        // Checked inside the script, before open() could hide the window by itself.
        QVERIFY(!form->isVisible());
    });
    QVERIFY(ran);
    QCOMPARE(previews(), 0);
}

void tst_requestform::enterPrintsNothing() {
    seedPatient();
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        QLineEdit* name = form->box("txtPatientName");
        name->setFocus();
        // In a Qt dialog, Return in a line edit can press the default button. Here it must not
        // start a print, and neither must Enter in the details grid.
        QTest::keyClick(name, Qt::Key_Return);
        QTest::keyClick(form->grdRequests(), Qt::Key_Enter);
        QVERIFY(form->isVisible());
        QTest::keyClick(name, Qt::Key_Escape);
    });
    QCOMPARE(previews(), 0);
    // No staging row was written, so not even the first part of a print took place.
    QCOMPARE(value("SELECT count(*) FROM Laboratory.tbLabRequestForm"), QStringLiteral("0"));
}

void tst_requestform::printedFormRendersToPdf() {
    // The real engine with the real template.
    lab::ComponentRegistry::instance().clear();
    lab::registerReportEngine(lab::ComponentRegistry::instance());
    // This is the only test that gives the stub user a server name; it points at the folder
    // holding the test database.
    m_user->serverName = m_folder->path();
    seedPatient();
    QTemporaryDir out;
    QStringList texts;
    // The report has to be exported while the preview is open, since the current report is
    // released afterwards.
    m_previewScript = [&](QWidget*) {
        auto report = lab::AppState().CurrentReport;
        QVERIFY(report);
        // The number of texts so far makes the names differ: form0.pdf for the first print,
        // form1.pdf for the second.
        const QString pdf = out.filePath(QStringLiteral("form%1.pdf").arg(texts.size()));
        report->ExportToPdf(pdf);
        QPdfDocument doc;
        QCOMPARE(doc.load(pdf), QPdfDocument::Error::None);
        QString text;
        // The text of all pages is joined, so the checks do not depend on where a page ends.
        for (int p = 0; p < doc.pageCount(); ++p)
            text += doc.getAllText(p).text() + u'\n';
        texts << text;
    };
    // No question is expected: the two presses find the request in states N and Y.
    labtest::ScriptedMessageBoxes boxes;
    open("1000123", "CS-1001", patientBoxes(), [&](frmRequestForm* form) {
        press(form);
        press(form);
    });
    QVERIFY(boxes.verify());
    // A failed check in the preview script leaves only that script and adds no text, so the size
    // is checked before the texts are used.
    QCOMPARE(texts.size(), 2);
    const QString first = texts.at(0);
    // Covers each source of the printed form: the hospital's data, the boxes, the selections, the
    // exams read from the database and the employee code.
    for (const char* part : {"ST. LUKE GENERAL HOSPITAL", "279 E. Rodriguez Sr. Ave., Quezon City",
                             "LABORATORY REQUEST FORM", "DELA CRUZ, JUANA M.", "H-000777",
                             "1000123", "312-B", "PRIVATE", "CS-1001", "OR-55501", "DR. REYES, ANA",
                             "IN-PATIENT", "Pre-Dialysis", "Non-Transplant", "HEMATOLOGY",
                             "HEMOGLOBIN", "WHITE BLOOD CELL COUNT", "PLATELET COUNT", "EMP-0042"})
        QVERIFY2(first.contains(QString::fromUtf8(part)), part);
    // The first print of an exam carries no re-print mark; the second, with the print count at 2,
    // does.
    QVERIFY2(!first.contains("RE-PRINT"), qPrintable(first));
    QVERIFY2(texts.at(1).contains("RE-PRINT"), qPrintable(texts.at(1)));
}

// Creates the QApplication that widgets need and runs the private slots as tests. The class is
// declared in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(tst_requestform)
#include "tst_requestform.moc"
