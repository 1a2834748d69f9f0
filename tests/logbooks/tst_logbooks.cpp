// The two logbooks end to end: from a row of the inquiry window through the date entry
// dialog, the report runner and the real report engine to the printed page, read back
// from the PDF the preview exports. Runs on a temporary database with its own patients.

#include "AppState.h"
#include "Connection.h"
#include "Modal.h"
#include "PatientListModel.h"
#include "Platform.h"
#include "ReportEngineRegistration.h"
#include "ScriptedMessageBoxes.h"
#include "StubSessionUser.h"
#include "TempDataFolder.h"
#include "frmDateEntry.h"
#include "frmPatientResultInquiry.h"
#include "frmReportViewer.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

using namespace lab;

namespace {

// Address and Company reach the program in two ways: seed() stores them in tbHospitalInfo and
// init() sets them in the application state. The patient logbook must print both.
const QString Address = QStringLiteral("1 Magsaysay Boulevard, Santa Rosa, Laguna");
const QString Company = QStringLiteral("Santa Rosa Community Hospital");

// The patient whose logbook is printed, and another one with exams in the same month.
const QString HospNum = QStringLiteral("H9005001");
// The admission belongs to HospNum; seed() gives each of the two patients exactly one.
const QString AdmNum = QStringLiteral("90050001");
const QString OtherHospNum = QStringLiteral("H9005002");
const QString OtherAdmNum = QStringLiteral("90050002");

// What the user does in each modal window, and what was seen there.
struct Script {
    // The fields down to pdfPath are set by a test before it calls enterOnRow; the hook fills in
    // the rest. With cancelDates set, the hook leaves the dates alone and presses the cancel
    // button.
    bool cancelDates = false;
    // The default period is the whole of March 2005, and the exam dates in seed() are chosen
    // around its two ends.
    QDate from = QDate(2005, 3, 1);
    QDate to = QDate(2005, 3, 31);
    // While this is empty, the hook opens and closes the preview without exporting.
    QString pdfPath;

    // Counters rather than flags, so that a window opened twice is noticed as well as one that
    // never came.
    int dateDialogs = 0;
    int previews = 0;
    QString dateTitle;
    QString previewCaption;
    // The hook runs deep inside the program's own calls, so it keeps an export error here for the
    // test to check afterwards instead of throwing through them.
    QString exportFailure;
};

// Joins the text of all pages, with a line break after each. A file that cannot be loaded gives a
// null string, so callers must check for some expected text before they conclude anything from a
// text being absent.
QString pdfText(const QString& path) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return QString();
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + u'\n';
    return text;
}

} // namespace

// A test fills m_script and calls enterOnRow. The key press there starts the program's whole chain
// of windows, which the hook operates in place of a user, and when the call returns m_script and
// the PDF hold what happened.
class tst_Logbooks : public QObject {
    Q_OBJECT

private:
    // One database serves all tests. It is filled once in initTestCase, and init() gives each test
    // a new connection to it.
    std::unique_ptr<labtest::TempDataFolder> m_data;
    // Each test exports under its own file name here, so one cannot read the PDF of another.
    QTemporaryDir m_out;
    Script m_script;

    void seed();
    void installHook();
    // Lists the patient's rows in the given mode and presses Enter on the row whose
    // column `column` holds `key`.
    void enterOnRow(const QString& mode, int column, const QString& key);

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void patientLogbook_period();
    void patientLogbook_cancelled();
    void crossmatchLogbook();
};

void tst_Logbooks::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_out.isValid());
    // An exception becomes a failed check with its text. A failure in initTestCase also keeps the
    // other tests from running without a database.
    try {
        m_data = std::make_unique<labtest::TempDataFolder>();
        seed();
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("no temporary database: %1").arg(e.what())));
    }
    // Makes the real engine available under the program's component names, so the viewer and the
    // runner work with it and not with a substitute.
    registerReportEngine(ComponentRegistry::instance());
}

// Removes the two registrations again, since the registry is one object for the whole process.
void tst_Logbooks::cleanupTestCase() {
    ComponentRegistry::instance().unregisterComponent(progid::ReportApplication);
    ComponentRegistry::instance().unregisterComponent(progid::ReportViewer);
}

void tst_Logbooks::seed() {
    auto db = m_data->connect();
    // The values fill the question marks from left to right, so the order in each list must follow
    // the column list of its statement.
    const auto run = [&](const QString& sql, const QStringList& values) {
        db->execute(sql, values);
    };

    run(QStringLiteral("INSERT INTO Patient_Data.tbHospitalInfo (Company, address1, Title, TinNo, "
                       "mtsservername) VALUES (?, ?, ?, ?, ?)"),
        {Company, Address, QStringLiteral("Laboratory"), QStringLiteral("000-111-222"), QString()});
    for (const auto& p : {QStringList{HospNum, "VILLANUEVA", "ROSARIO", "LIM", AdmNum},
                          QStringList{OtherHospNum, "BAUTISTA", "ERNESTO", "CRUZ", OtherAdmNum}}) {
        // The last name is passed twice, as the name and as its search key. That works because the
        // names here are already in upper case.
        run(QStringLiteral("INSERT INTO Patient_Data.tbPatient (HospNum, LastName, FirstName, "
                           "MiddleName, LastNameKey, Sex, BirthDate) VALUES (?, ?, ?, ?, ?, 'F', "
                           "'1961-07-04')"),
            {p[0], p[1], p[2], p[3], p[1]});
        run(QStringLiteral("INSERT INTO Patient_Data.tbAdmission (AdmNum, HospNum, AdmissionDate, "
                           "RoomID, RoomClass, Physician) VALUES (?, ?, '2005-02-20 08:00', "
                           "'W-12', 'WARD', 'DR. SANTOS')"),
            {p[4], p[0]});
    }

    // A section and exam codes of their own keep these rows apart from the exam list that comes
    // with a new database.
    run(QStringLiteral("INSERT INTO Laboratory.tbLabSection (SectionCode, SectionName) VALUES "
                       "('ZLOG', 'LOGBOOK TEST SECTION')"),
        {});
    // One exam per charge slip, so that each exam has its own date. In March 2005: the
    // first minute of the first day, the middle, the last minutes of the last day; outside:
    // the last minute of February and the first minute of April.
    struct Exam {
        const char* code;
        const char* name;
        // Used as the request date and as the result date, so both always lie on the same side of
        // the period's limits.
        const char* when;
        const char* result;
        const char* hospNum;
        const char* admNum;
    };
    // The Exam entries keep bare pointers into these strings. They must be named variables that
    // live through the loop; pointers into temporaries would be invalid by then.
    const std::string h = HospNum.toStdString(), a = AdmNum.toStdString();
    const std::string oh = OtherHospNum.toStdString(), oa = OtherAdmNum.toStdString();
    const Exam exams[] = {
        {"ZX1", "ALPHATEST", "2005-03-01 00:00", "5.1", h.c_str(), a.c_str()},
        {"ZX2", "BRAVOTEST", "2005-03-15 10:30", "140", h.c_str(), a.c_str()},
        {"ZX3", "CHARLIETEST", "2005-03-31 23:45", "0.9", h.c_str(), a.c_str()},
        {"ZX4", "DELTATEST", "2005-02-28 23:59", "7.7", h.c_str(), a.c_str()},
        {"ZX5", "ECHOTEST", "2005-04-01 00:00", "3.3", h.c_str(), a.c_str()},
        {"ZX6", "FOXTROTTEST", "2005-03-10 09:00", "12", oh.c_str(), oa.c_str()},
    };
    int slip = 0;
    for (const Exam& e : exams) {
        // The number is padded to four digits: the first slip is CSZ0001, the sixth CSZ0006.
        const QString cs = QStringLiteral("CSZ%1").arg(++slip, 4, 10, QChar(u'0'));
        run(QStringLiteral("INSERT INTO Laboratory.tbLabExam (ExamCode, ExamName, SectionCode, "
                           "Unit, ReferenceRange) VALUES (?, ?, 'ZLOG', 'mmol/L', '1 - 10')"),
            {e.code, e.name});
        // The patient name is the same in all requests, even for the other patient's FOXTROTTEST,
        // so only the hospital and admission numbers can keep that exam out of the logbook.
        run(QStringLiteral("INSERT INTO Laboratory.tbLabRequest (CSNumber, AdmNum, HospNum, "
                           "PatientName, RequestDate, SectionCode, Physician) VALUES (?, ?, ?, "
                           "'VILLANUEVA, ROSARIO L.', ?, 'ZLOG', 'DR. SANTOS')"),
            {cs, e.admNum, e.hospNum, e.when});
        run(QStringLiteral("INSERT INTO Laboratory.tbLabRequestDetail (CSNumber, ExamCode) VALUES "
                           "(?, ?)"),
            {cs, e.code});
        // The database assigns RequestDetailID, so it is looked up by charge slip. Each slip has
        // one detail, which makes this exactly one result.
        run(QStringLiteral("INSERT INTO Laboratory.tbLabResult (RequestDetailID, Result, "
                           "ResultDate) SELECT RequestDetailID, ?, ? FROM "
                           "Laboratory.tbLabRequestDetail WHERE CSNumber = ?"),
            {e.result, e.when, cs});
    }

    // Two crossmatch requests of the patient; each logbook shows its own units only.
    for (const auto& x : {QStringList{"XM-2005-0042", "2005-03-10 09:15", "O+", "PACKED RBC"},
                          QStringList{"XM-2005-0099", "2005-03-20 14:00", "O+", "PLATELETS"}}) {
        // These requests have no charge slip; they are found by their request number.
        run(QStringLiteral("INSERT INTO Laboratory.tbCrossmatchRequest (RequestNum, CSNumber, "
                           "AdmNum, HospNum, PatientName, RequestDate, BloodGroup, Component, "
                           "Physician) VALUES (?, NULL, ?, ?, 'VILLANUEVA, ROSARIO L.', ?, ?, ?, "
                           "'DR. SANTOS')"),
            {x[0], AdmNum, HospNum, x[1], x[2], x[3]});
    }
    run(QStringLiteral("INSERT INTO Laboratory.tbCrossmatchUnit (RequestNum, UnitNumber, "
                       "DonorNumber, DonorBloodGroup, Result, PerformedBy, CrossmatchDate) VALUES "
                       "('XM-2005-0042', 'U-7781', 'D-5512', 'O+', 'COMPATIBLE', 'M. REYES', "
                       "'2005-03-10 11:00')"),
        {});
    // The second request has its own unit and donor numbers, so U-9904 on the page of the first
    // would show that the requests were mixed.
    run(QStringLiteral("INSERT INTO Laboratory.tbCrossmatchUnit (RequestNum, UnitNumber, "
                       "DonorNumber, DonorBloodGroup, Result, PerformedBy, CrossmatchDate) VALUES "
                       "('XM-2005-0099', 'U-9904', 'D-6620', 'O+', 'COMPATIBLE', 'M. REYES', "
                       "'2005-03-20 15:00')"),
        {});
}

void tst_Logbooks::init() {
    // The reset comes first, since it would clear the settings made below.
    resetAppState();
    // The session as the report engine sees it: the embedded "server" is the data folder.
    auto user = std::make_shared<labtest::StubSessionUser>();
    user->serverName = m_data->path();
    AppState().CurrentUser = user;
    AppState().LabConnection = m_data->connect();
    AppState().HospitalCompany = Company;
    AppState().HospitalAddress = Address;
    m_script = Script{};
    installHook();
}

void tst_Logbooks::cleanup() {
    // The hook holds a pointer to this test object, so it is taken out before anything else is
    // closed.
    Modal::setHook({});
    // The inquiry window is one shared instance that lives on after the test, so it is hidden here
    // and not destroyed.
    frmPatientResultInquiry::instance()->hide();
    resetAppState();
}

// The hook receives each window that the program would show modally, acts as the user on it and
// returns the result that the program's call gets back. It tells the windows apart by their type.
void tst_Logbooks::installHook() {
    Modal::setHook([this](QWidget* w) {
        if (auto* dates = qobject_cast<frmDateEntry*>(w)) {
            ++m_script.dateDialogs;
            dates->show();
            m_script.dateTitle = dates->lblTitle()->text();
            if (m_script.cancelDates) {
                // Button 1 cancels the entry and button 0 below confirms it.
                QTest::mouseClick(dates->cmdDate(1), Qt::LeftButton);
            } else {
                dates->dtStart()->setDate(m_script.from);
                dates->dtEnd()->setDate(m_script.to);
                QTest::mouseClick(dates->cmdDate(0), Qt::LeftButton);
            }
            // The result comes from the dialog's own button code, so the program sees what a real
            // click would give it.
            return dates->result();
        }
        if (auto* preview = qobject_cast<frmReportViewer*>(w)) {
            ++m_script.previews;
            preview->show();
            m_script.previewCaption = preview->windowTitle();
            // The export has to happen while the preview is open: the tests check that
            // CurrentReport is empty once it has closed.
            if (!m_script.pdfPath.isEmpty() && AppState().CurrentReport) {
                try {
                    AppState().CurrentReport->ExportToPdf(m_script.pdfPath);
                } catch (const ComponentError& e) {
                    m_script.exportFailure = e.description();
                }
            }
            // Escape closes the preview as a user would, so the program's own cleanup runs.
            QTest::keyClick(preview, Qt::Key_Escape);
            return 0;
        }
        // Any other window is answered with 0, without being shown or counted.
        return 0;
    });
}

// The mode decides what is listed: "A" is used for the patient logbook, "B" for the crossmatch
// logbook. A failed check leaves only this function; the calling test goes on and then fails at
// its counters.
void tst_Logbooks::enterOnRow(const QString& mode, int column, const QString& key) {
    frmPatientResultInquiry* inquiry = frmPatientResultInquiry::instance();
    inquiry->setSearchType(mode);
    inquiry->loadForm();
    inquiry->show();
    auto* hospitalNumber = inquiry->findChild<QLineEdit*>(QStringLiteral("txtSearchCategory_1"));
    QVERIFY(hospitalNumber);
    hospitalNumber->setText(HospNum);
    inquiry->SearchPatients();

    PatientListModel* model = inquiry->listModel();
    // Stays -1 when no row matches. If several match, the last one is used.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->cellText(r, column) == key)
            row = r;
    QVERIFY2(
        row >= 0,
        qPrintable(QStringLiteral("no row with %1 among %2 rows").arg(key).arg(model->rowCount())));
    QTreeView* list = inquiry->lvwLookUp();
    list->setFocus();
    // The row is both selected and made current, as a click would do, so the Enter key acts on it
    // whichever of the two the window looks at.
    list->selectionModel()->select(model->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setCurrentIndex(model->index(row, 0));
    // Returns only after the dialogs and the preview are finished, because the hook handles them
    // within this key press. The tests can check the results straight afterwards.
    QTest::keyClick(list, Qt::Key_Return);
}

void tst_Logbooks::patientLogbook_period() {
    labtest::ScriptedMessageBoxes boxes;
    m_script.pdfPath = m_out.filePath(QStringLiteral("patient.pdf"));
    // In this mode column 1 holds the hospital number.
    enterOnRow(QStringLiteral("A"), 1, HospNum);

    QCOMPARE(m_script.dateDialogs, 1);
    QCOMPARE(m_script.dateTitle, QStringLiteral("LRA Logbook"));
    QCOMPARE(m_script.previews, 1);
    QCOMPARE(m_script.previewCaption, QStringLiteral("LRA Logbook"));
    QVERIFY2(m_script.exportFailure.isEmpty(), qPrintable(m_script.exportFailure));
    QVERIFY(boxes.verify());
    // Closing the preview must release the report; a leftover one would keep the engine's objects
    // alive.
    QVERIFY(!AppState().CurrentReport);

    const QString text = pdfText(m_script.pdfPath);
    // Checked first, because an empty text would pass all the checks for absent words below.
    QVERIFY2(!text.isEmpty(), "the exported PDF has no text");
    // ALPHATEST at 00:00 on March 1 and CHARLIETEST at 23:45 on March 31 prove that both end days
    // count in full. A limit of March 31 at midnight would lose CHARLIETEST.
    for (const QString& expected :
         {QStringLiteral("03/01/2005"), QStringLiteral("03/31/2005"), Address, Company, HospNum,
          QStringLiteral("ALPHATEST"), QStringLiteral("BRAVOTEST"), QStringLiteral("CHARLIETEST")})
        QVERIFY2(text.contains(expected),
                 qPrintable(QStringLiteral("\"%1\" missing from:\n%2").arg(expected, text)));
    // Outside the period, or another patient's.
    for (const QString& absent : {QStringLiteral("DELTATEST"), QStringLiteral("ECHOTEST"),
                                  QStringLiteral("FOXTROTTEST"), OtherHospNum})
        QVERIFY2(!text.contains(absent),
                 qPrintable(QStringLiteral("\"%1\" printed in:\n%2").arg(absent, text)));
}

// Cancelling the dates must stop everything after the dialog: no preview, no report and no file,
// although a PDF path is set.
void tst_Logbooks::patientLogbook_cancelled() {
    labtest::ScriptedMessageBoxes boxes;
    m_script.cancelDates = true;
    m_script.pdfPath = m_out.filePath(QStringLiteral("cancelled.pdf"));
    enterOnRow(QStringLiteral("A"), 1, HospNum);

    QCOMPARE(m_script.dateDialogs, 1);
    QCOMPARE(m_script.previews, 0);
    // The text CANCEL in the start date is how the dialog tells the rest of the program that no
    // period was chosen.
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("CANCEL"));
    QVERIFY(!AppState().CurrentReport);
    QVERIFY(!QFile::exists(m_script.pdfPath));
    QVERIFY(boxes.verify());
}

void tst_Logbooks::crossmatchLogbook() {
    labtest::ScriptedMessageBoxes boxes;
    m_script.pdfPath = m_out.filePath(QStringLiteral("crossmatch.pdf"));
    // In the crossmatch mode the request number stands in column 5, and the row is chosen by it
    // because the patient has two requests.
    enterOnRow(QStringLiteral("B"), 5, QStringLiteral("XM-2005-0042"));

    // The logbook covers a single request, so no period is asked for.
    QCOMPARE(m_script.dateDialogs, 0);
    QCOMPARE(m_script.previews, 1);
    QCOMPARE(m_script.previewCaption, QStringLiteral("LRA Logbook"));
    QVERIFY2(m_script.exportFailure.isEmpty(), qPrintable(m_script.exportFailure));
    QVERIFY(boxes.verify());
    QVERIFY(!AppState().CurrentReport);

    const QString text = pdfText(m_script.pdfPath);
    // These checks come before those for absent texts: an unreadable PDF gives an empty text and
    // fails here.
    for (const QString& expected :
         {QStringLiteral("XM-2005-0042"), Address, QStringLiteral("U-7781"),
          QStringLiteral("D-5512"), QStringLiteral("COMPATIBLE"), HospNum})
        QVERIFY2(text.contains(expected),
                 qPrintable(QStringLiteral("\"%1\" missing from:\n%2").arg(expected, text)));
    for (const QString& absent : {QStringLiteral("XM-2005-0099"), QStringLiteral("U-9904")})
        QVERIFY2(!text.contains(absent),
                 qPrintable(QStringLiteral("\"%1\" printed in:\n%2").arg(absent, text)));
}

// The tests show real widgets, so this main creates a full QApplication.
QTEST_MAIN(tst_Logbooks)
#include "tst_logbooks.moc"
