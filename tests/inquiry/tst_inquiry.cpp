// The patient result inquiry window, driven as a user would over a fresh embedded database
// whose list and patient procedures are replaced by recording fixtures.

#include "tst_inquiry.h"

#include "AppState.h"
#include "BusyCursor.h"
#include "ComponentRegistry.h"
#include "ImageList.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PatientListModel.h"
#include "Platform.h"
#include "StubSessionUser.h"
#include "frmDateEntry.h"
#include "frmPatientResultInquiry.h"
#include "frmRequestForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

using lab::AppState;
using lab::ImageList1;
using lab::MsgIcon;
using lab::MsgResult;
using labtest::PatientRow;
using labtest::ReportLog;
using labtest::ViewerLog;

namespace {

// The warning a search with no criterion raises. A patient type click raises it too, because that
// click empties the boxes before it searches, so several tests expect it just for choosing a type.
const QString kFill = QStringLiteral("Please fill in one of the Search Categories first!");

// A null pointer becomes an empty optional while "" stays a present, empty string, and
// rowsAndIcons needs both kinds. A request number left out is null, which suits the modes whose
// list has no such column.
PatientRow row(const char* adm, const char* hosp, const char* last, const char* first = "F",
               const char* middle = "M", const char* request = nullptr) {
    const auto opt = [](const char* s) {
        return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
    };
    return PatientRow{opt(adm), opt(hosp), opt(last), opt(first), opt(middle), opt(request)};
}

// Thirteen details, matched by position: name, sex, age and civil status come first, town and
// physician are tenth and eleventh, and refNum and orNum close the list. A value inserted in the
// middle would shift every later field of the record the window fills.
QList<std::optional<QString>> info(const QString& name, const QString& refNum = "CS-REF",
                                   const QString& orNum = "OR-1") {
    return {name,        "FEMALE", "34",     "SINGLE",    "R201", "PRIVATE", "12 Rizal St",
            "San Roque", "4000",   "LAGUNA", "DR. REYES", refNum, orNum};
}

} // namespace

// ---------------------------------------------------------------------------------------------

void InquiryWindowTest::init() {
    // State left by an earlier test is dropped before anything new is put in. The fakes are
    // registered after the registry is cleared, since clearing it later would remove them again,
    // and the database has to exist before its connection can be handed to the application state.
    lab::resetAppState();
    lab::ComponentRegistry::instance().clear();
    db = std::make_unique<labtest::InquiryDatabase>();
    AppState().LabConnection = db->connection();
    auto user = std::make_shared<labtest::StubSessionUser>();
    user->employeeCode = QStringLiteral("EMP-042");
    AppState().CurrentUser = user;
    AppState().HospitalAddress = QStringLiteral("1 Hospital Road, Santa Cruz");
    labtest::registerFakeResultViewer();
    labtest::registerFakeReportEngine();
    boxes = std::make_unique<labtest::ScriptedMessageBoxes>();
    modalOpened.clear();
    // A handler from the previous test may hold references to local variables of a function that
    // has returned, so it must be gone before any window can call it.
    modalHandler = nullptr;
    w = lab::frmPatientResultInquiry::instance();
    // Modal windows go through this hook, which returns at once and so lets a test carry on where
    // a user would be held. The inquiry window itself is really shown, because the tests type and
    // click in it. Any other window, popup menus included, is noted by object name and passed to
    // the test's handler, or ends with 0 if there is none.
    lab::Modal::setHook([this](QWidget* window) {
        if (window == w) {
            window->show();
            return 0;
        }
        modalOpened << window->objectName();
        return modalHandler ? modalHandler(window) : 0;
    });
}

void InquiryWindowTest::cleanup() {
    // Hiding leaves out the exit question that close() would ask, which no test has an answer
    // scripted for at this point.
    if (w)
        w->hide();
    // The hook captures this test object, so it is removed before the state it uses is taken
    // apart.
    lab::Modal::setHook({});
    if (boxes)
        boxes->verify();
    boxes.reset();
    lab::MessageBoxService::setResponder({});
    lab::ComponentRegistry::instance().clear();
    lab::resetAppState();
    // The database goes last, after the application state that was given its connection has been
    // reset.
    db.reset();
    // A busy cursor still set here means that some path of the test, often an error path, switched
    // it on without switching it off.
    QVERIFY(!lab::BusyCursor::isBusy());
}

// Opens the window in the given mode. The mode must be set before the window is shown, because
// loading depends on it: "B", for example, adds a sixth list column. The wait for activation
// matters as well, since the focus checks and key clicks of the tests rely on an active window.
void InquiryWindowTest::open(const QString& mode, bool examMode) {
    w->setSearchType(mode);
    w->setExamMode(examMode);
    w->showModal();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The offscreen platform keeps its focus window across a hide, so showing the window
    // again brings no activation of its own.
    if (!w->isActiveWindow())
        QApplication::setActiveWindow(w);
    QVERIFY(w->isActiveWindow());
}

// Box numbers follow the control names, not the order on screen: 0 is the last name, 1 the
// hospital number, 2 the admission number, 3 the charge slip and 4 the OR number, which stays
// hidden. The result is null if no such child exists.
QLineEdit* InquiryWindowTest::box(int index) const {
    return w->findChild<QLineEdit*>(QStringLiteral("txtSearchCategory_%1").arg(index));
}

// The click moves the focus into the box, and gaining the focus empties every search box. Text
// typed into another box before is therefore lost, so a test can fill in one criterion at a time.
void InquiryWindowTest::typeInto(int index, const QString& text) {
    QTest::mouseClick(box(index), Qt::LeftButton);
    // The key helper that takes a char handles ASCII alone. In "peña" the letters p, e and a go
    // through it, while ñ (U+00F1) is not below 0x80 and takes the other branch.
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box(index), char(c.unicode()));
        else // a key the keyboard helper has no code for: sent with its text only
            QTest::sendKeyEvent(QTest::Click, box(index), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
}

// Return in a box starts the search. Where the focus is afterwards depends on the result: in the
// list if rows came back, still in the box if none did.
void InquiryWindowTest::search(int index, const QString& text) {
    typeInto(index, text);
    QTest::keyClick(box(index), Qt::Key_Return);
}

// Reads the model in its present row order, so the returned list shows the effect of sorting as
// well as the contents.
QStringList InquiryWindowTest::listColumn(int column) const {
    QStringList out;
    for (int r = 0; r < w->listModel()->rowCount(); ++r)
        out << w->listModel()->cellText(r, column);
    return out;
}

void InquiryWindowTest::pressOnRow(int r) {
    QTreeView* list = w->lvwLookUp();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(w->listModel()->index(r, 0)).center());
}

// --- state, lifecycle, public members --------------------------------------------------------

// Runs first: nothing has been picked yet in this process.
void InquiryWindowTest::validStartsFalseAndStaysTrue() {
    QVERIFY(!w->Valid());
    open();
    db->setPatients({row("100", "H1", "CRUZ")});
    db->addPatientInfo("100", info("CRUZ, ANA"));
    search(0, "cruz");
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QVERIFY(w->Valid());
    // A new search does not reset it, nor does closing and opening the window again.
    db->setPatients({});
    // The search finds nothing, so no new pick can be the reason why Valid() is still true.
    search(0, "nobody");
    QVERIFY(w->Valid());
    QCOMPARE(w->AdmissionNumber(), QString()); // cleared by the search, not picked again
    // Closing for real needs a scripted Yes; with No the window would stay open.
    boxes->expect("Are you sure you want to exit?", MsgResult::Yes);
    w->close();
    QVERIFY(!w->isVisible());
    open();
    QVERIFY(w->Valid());
}

// Mode "B" alone among these adds the request number column. The unknown mode "X" has to load with
// the same five columns as the empty one.
void InquiryWindowTest::loadsFromDesignValues_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("headers");
    const QStringList five{"Adm. #", "Hosp. #", "Last Name", "First Name", "Middle Name"};
    QTest::newRow("default") << "" << five;
    QTest::newRow("logbook") << "A" << five;
    QTest::newRow("crossmatch") << "B" << (five + QStringList{"RequestNum"});
    QTest::newRow("other") << "X" << five;
}

void InquiryWindowTest::loadsFromDesignValues() {
    QFETCH(QString, mode);
    QFETCH(QStringList, headers);
    // Leave some state behind from an earlier showing.
    open(mode);
    db->setPatients({row("1", "H", "A")});
    search(0, "a");
    // setChecked does not emit clicked(), so the option changes without the search that a user's
    // click starts. A real click would bring up the fill-in warning, which is not scripted here.
    w->findChild<QRadioButton*>("optPatientType_2")->setChecked(true);
    w->hide();

    open(mode);
    QCOMPARE(w->windowTitle(), QStringLiteral("Patient's Result Inquiry"));
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    QCOMPARE(w->searchType(), mode);
    const QStringList captions{"&In Patient", "&Regular Patient", "&Cash Patient"};
    for (int i = 0; i < 3; ++i) {
        auto* option = w->findChild<QRadioButton*>(QStringLiteral("optPatientType_%1").arg(i));
        QVERIFY(option);
        QCOMPARE(option->text(), captions.at(i));
        QCOMPARE(option->isChecked(), i == 0);
    }
    // Box 4 exists like the others but is not shown, so a check for existence alone would miss the
    // difference.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(box(i));
        QVERIFY(box(i)->text().isEmpty());
        QCOMPARE(box(i)->isVisible(), i != 4);
    }
    QCOMPARE(w->findChild<QPushButton*>("cmdSearch")->text(), QStringLiteral("&Search"));
    QVERIFY(!w->findChild<QProgressBar*>("pbLoading")->isVisible());
    QVERIFY(!w->lvwLookUp()->isEnabled());
    QCOMPARE(w->listModel()->rowCount(), 0);
    QCOMPARE(w->listModel()->headers(), headers);
    // Widths are in twips and are converted before the comparison, so the test does not depend on
    // the screen's resolution. The loop runs over the expected headers, which leaves the sixth
    // width unused in the five-column modes.
    const QList<int> widths{1100, 1100, 1800, 1800, 1800, 1800};
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(w->lvwLookUp()->columnWidth(c), lab::twipsToPixelsX(widths.at(c)));
        QCOMPARE(w->listModel()->headerImage(c), ImageList1::Key::None);
    }
    QCOMPARE(QApplication::focusWidget(), box(3));
    QVERIFY(!w->SplitterMoving());
    for (const char* name : {"Frame2", "Frame3", "Picture1", "Frame5", "imgSplitter", "picSplitter",
                             "fraLegend", "lvwLookUp"})
        QVERIFY2(w->findChild<QWidget*>(QLatin1String(name)), name);
    QVERIFY(!w->findChild<QWidget*>("picSplitter")->isVisible());
    // The legend explains the three row icons.
    for (const char* text : {"LEGEND :", "In-Patient", "Out-Patient", "Cash Patient"}) {
        bool found = false;
        // The legend labels are looked up by their text, because the test relies on what is
        // displayed and not on control names.
        for (QLabel* label : w->findChildren<QLabel*>())
            found = found || label->text() == QLatin1String(text);
        QVERIFY2(found, text);
    }
}

// These setters keep a value and do nothing else: the title stays as it was, and a search with
// editVerified on still calls the ordinary default procedure.
void InquiryWindowTest::storedOnlyMembersChangeNothing() {
    open();
    w->setFormType("F");
    w->setSearchCaption("Caption");
    w->setEditVerified(true);
    QCOMPARE(w->formType(), QStringLiteral("F"));
    QCOMPARE(w->searchCaption(), QStringLiteral("Caption"));
    QVERIFY(w->editVerified());
    QCOMPARE(w->windowTitle(), QStringLiteral("Patient's Result Inquiry"));
    db->setPatients({row("1", "H", "A")});
    search(0, "a");
    QCOMPARE(db->calls().last().first(), QStringLiteral("sp_LabLoadPatients_WithExam2"));
    // The window is a shared instance that outlives this test, so the flag is put back for the
    // tests that follow.
    w->setEditVerified(false);
}

void InquiryWindowTest::closing_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Esc, No") << true << false;
    QTest::newRow("Esc, Yes") << true << true;
    QTest::newRow("close box, No") << false << false;
    QTest::newRow("close box, Yes") << false << true;
}

// The question is the same for Esc and for the close box. No keeps the window, its mode and the
// loaded row; Yes hides it and empties the search type, so the mode has to be set again before the
// next showing.
void InquiryWindowTest::closing() {
    QFETCH(bool, byEscape);
    QFETCH(bool, yes);
    open("A");
    db->setPatients({row("1", "H", "A")});
    search(0, "a"); // the focus is in the list now
    boxes->expect("Are you sure you want to exit?", yes ? MsgResult::Yes : MsgResult::No,
                  "Message");
    // Esc goes to the widget that has the focus, here the list and not the window, to show that
    // the key works from inside a child control.
    if (byEscape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        w->close();
    QVERIFY(boxes->verify());
    const lab::MessageRequest& asked = boxes->last();
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, lab::MsgButtons::YesNo);
    // No is the default button, so pressing Enter by reflex keeps the window open.
    QCOMPARE(asked.defaultButton, MsgResult::No);
    QCOMPARE(w->isVisible(), !yes);
    QCOMPARE(w->searchType(), yes ? QString() : QStringLiteral("A"));
    if (!yes)
        QCOMPARE(w->listModel()->rowCount(), 1);
}

// --- search panel ----------------------------------------------------------------------------

void InquiryWindowTest::accessKeysAndTabOrder() {
    open();
    // Each label is tied to its box as a Qt buddy, and that is what makes its access key move the
    // focus: the "&H" of "&Hospital Number :" lets Alt+H reach box 1. Labels and boxes share their
    // index, not their order.
    const QList<std::pair<int, QString>> labels{{3, "Charge Slip &Number:"},
                                                {4, "O&R Number"},
                                                {0, " &Lastname :"},
                                                {1, "&Hospital Number :"},
                                                {2, "&Admission Number :"}};
    for (const auto& [index, caption] : labels) {
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblSearchCategory_%1").arg(index));
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->buddy(), box(index));
    }
    QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), box(1));
    QTest::keyClick(w, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), box(0));

    // Tab order while the list is disabled (it is skipped), then with rows.
    box(3)->setFocus();
    // The walk starts in box 3, and the hidden box 4 is passed over without a stop.
    const QList<QWidget*> disabledOrder{w->findChild<QWidget*>("cmdSearch"), box(0), box(1), box(2),
                                        w->findChild<QWidget*>("optPatientType_0")};
    for (QWidget* expected : disabledOrder) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    // Loading a row enables the list, which then takes its place between the last name and the
    // hospital number boxes.
    db->setPatients({row("1", "H", "A")});
    search(0, "a");
    box(0)->setFocus();
    QTest::keyClick(box(0), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->lvwLookUp());
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box(1));
}

// Entering any box starts a new criterion, so the box left and the box entered are both emptied.
// The mouse and the keyboard are tried separately because they give the focus for different
// reasons.
void InquiryWindowTest::focusEmptiesEveryBox() {
    open();
    typeInto(0, "santos");
    QCOMPARE(box(0)->text(), QStringLiteral("SANTOS"));
    QTest::mouseClick(box(1), Qt::LeftButton);
    QCOMPARE(box(0)->text(), QString());
    QCOMPARE(box(1)->text(), QString());
    typeInto(1, "123");
    box(2)->setFocus(Qt::TabFocusReason);
    QCOMPARE(box(1)->text(), QString());
}

// Letters are raised to upper case and every apostrophe is dropped, wherever it stands; other
// signs stay. So "x' or '1'='1" turns into "X OR 1=1". The long row shows that the text is not cut
// off at some length.
void InquiryWindowTest::typedAndPastedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower case") << "dela cruz"
                                << "DELA CRUZ";
    QTest::newRow("apostrophes") << "o'brien''"
                                 << "OBRIEN";
    QTest::newRow("only an apostrophe") << "'"
                                        << "";
    QTest::newRow("n tilde") << "peña"
                             << "PEÑA";
    QTest::newRow("sql-looking") << "x' or '1'='1"
                                 << "X OR 1=1";
    QTest::newRow("10,000 characters") << QString(10000, u'a') << QString(10000, u'A');
}

void InquiryWindowTest::typedAndPastedText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    open();
    typeInto(0, text);
    QCOMPARE(box(0)->text(), expected);
    // Pasted text is taken as typed text.
    QApplication::clipboard()->setText(text);
    QTest::mouseClick(box(1), Qt::LeftButton);
    box(1)->paste();
    QCOMPARE(box(1)->text(), expected);
    // What reaches the database is what the box shows.
    db->setPatients({});
    QTest::keyClick(box(1), Qt::Key_Return);
    // The lone apostrophe leaves the box empty, so there is no text to look for in a call. This
    // case checks just that Return had some effect, a message box or a call, and then clears the
    // boxes.
    if (expected.trimmed().isEmpty()) {
        QVERIFY(boxes->count() == 1 || db->calls().isEmpty() == false);
        boxes->clear();
        return;
    }
    // Element 0 of a recorded call is the procedure name and element 1 the last name, so element 2
    // is the hospital number, the criterion typed into box 1. It arrives trimmed.
    QCOMPARE(db->calls().last().at(2), expected.trimmed());
}

// The last column tells where the focus goes after the warning: to the charge slip box in the
// logbook mode "A", to the last name box in the other modes tried.
void InquiryWindowTest::emptyCriteriaWarning_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<int>("focusBox");
    QTest::newRow("default, Search") << "" << false << 0;
    QTest::newRow("default, Enter") << "" << true << 0;
    QTest::newRow("logbook, Search") << "A" << false << 3;
    QTest::newRow("crossmatch, Enter") << "B" << true << 0;
}

// The check for an empty search must come before anything is loaded or cleared. The two rows of
// the earlier search stay in the list and no procedure is called.
void InquiryWindowTest::emptyCriteriaWarning() {
    QFETCH(QString, mode);
    QFETCH(bool, byEnter);
    QFETCH(int, focusBox);
    open(mode);
    db->setPatients({row("1", "H", "A"), row("2", "H", "B")});
    search(0, "a");
    QCOMPARE(w->listModel()->rowCount(), 2);
    // Forgets the call of the successful search, so the later check for no calls covers the empty
    // search alone.
    db->clearCalls();
    QTest::mouseClick(box(2), Qt::LeftButton); // empties every box
    boxes->expect(kFill, MsgResult::Ok, "Message");
    if (byEnter)
        QTest::keyClick(box(2), Qt::Key_Return);
    else
        QTest::mouseClick(w->findChild<QPushButton*>("cmdSearch"), Qt::LeftButton);
    QVERIFY(boxes->verify());
    QCOMPARE(boxes->last().icon, MsgIcon::Exclamation);
    QCOMPARE(QApplication::focusWidget(), box(focusBox));
    QVERIFY(db->calls().isEmpty());
    QCOMPARE(w->listModel()->rowCount(), 2);
}

// Clicking a patient type starts over: the picked patient, the boxes and the rows are all dropped,
// and a search with the emptied boxes follows, which raises the warning. A patient is picked first
// so that there is something to be cleared.
void InquiryWindowTest::patientTypeClick() {
    open();
    db->setPatients({row("1", "H1", "A")});
    db->addPatientInfo("1", info("A"));
    search(0, "a");
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("1"));
    typeInto(1, "55");
    boxes->expect(kFill, MsgResult::Ok, "Message");
    QTest::mouseClick(w->findChild<QRadioButton*>("optPatientType_2"), Qt::LeftButton);
    QVERIFY(boxes->verify());
    QCOMPARE(w->PatientType(), std::int16_t(2));
    QCOMPARE(w->AdmissionNumber(), QString());
    QCOMPARE(w->HospNum(), QString());
    QCOMPARE(box(1)->text(), QString());
    QCOMPARE(w->listModel()->rowCount(), 0);
    QVERIFY(w->lvwLookUp()->isEnabled()); // the flag is left alone
    QCOMPARE(QApplication::focusWidget(), box(0));
    // The new type has to last until the next search, where it is sent as the fourth parameter:
    // "2" after the admission number "77".
    db->clearCalls();
    search(2, "77");
    QCOMPARE(db->calls().last(),
             (QStringList{"sp_LabLoadPatients_WithExam2", "", "", "77", "2", ""}));

    // In the logbook mode the focus ends in the charge slip box.
    w->hide();
    open("A");
    boxes->expect(kFill);
    QTest::mouseClick(w->findChild<QRadioButton*>("optPatientType_1"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), box(3));
}

// --- loading ---------------------------------------------------------------------------------

void InquiryWindowTest::criteriaSent_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("patientType");
    QTest::addColumn<int>("boxIndex");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("call");
    // The procedures take their parameters in different orders. The default and crossmatch ones
    // expect last name, hospital number, admission number, type and charge slip. The logbook one
    // has the charge slip first, the last name third and the type at the end.
    const QString exam = "sp_LabLoadPatients_WithExam2";
    const QString logbook = "sp_LabLoadPatients_Logbook";
    const QString cross = "sp_LabLoadPatients_WithCrossmatch";
    QTest::newRow("default, in, last name trimmed")
        << "" << 0 << 0 << "  smith  " << QStringList{exam, "SMITH", "", "", "0", ""};
    QTest::newRow("default, regular, hospital number")
        << "" << 1 << 1 << "h-1" << QStringList{exam, "", "H-1", "", "1", ""};
    QTest::newRow("default, cash, admission number")
        << "" << 2 << 2 << " 42 " << QStringList{exam, "", "", "42", "2", ""};
    // A search by charge slip sends type 3 whatever option is chosen, so 2 is replaced here, and "
    // cs9 " is sent as "CS9".
    QTest::newRow("default, charge slip overrides type")
        << "" << 2 << 3 << " cs9 " << QStringList{exam, "", "", "", "3", "CS9"};
    // Three blanks count as a filled box, so there is no warning. They are trimmed to an empty
    // value when sent, but the search is still one by charge slip and keeps type 3.
    QTest::newRow("default, blank charge slip still type 3")
        << "" << 1 << 3 << "   " << QStringList{exam, "", "", "", "3", ""};
    QTest::newRow("default, blank last name sent empty")
        << "" << 0 << 0 << "   " << QStringList{exam, "", "", "", "0", ""};
    QTest::newRow("logbook, last name, OR number empty")
        << "A" << 0 << 0 << "x" << QStringList{logbook, "", "", "X", "", "", "0"};
    QTest::newRow("logbook, charge slip")
        << "A" << 1 << 3 << "77" << QStringList{logbook, "77", "", "", "", "", "3"};
    QTest::newRow("crossmatch, hospital number")
        << "B" << 2 << 1 << "h2" << QStringList{cross, "", "H2", "", "2", ""};
    QTest::newRow("other mode searches as default")
        << "Z" << 0 << 0 << "y" << QStringList{exam, "Y", "", "", "0", ""};
    QTest::newRow("N tilde") << "" << 0 << 0 << "peña"
                             << QStringList{exam, "PEÑA", "", "", "0", ""};
}

void InquiryWindowTest::criteriaSent() {
    QFETCH(QString, mode);
    QFETCH(int, patientType);
    QFETCH(int, boxIndex);
    QFETCH(QString, typed);
    QFETCH(QStringList, call);
    open(mode);
    // Type 0 is already chosen when the window opens. Another type has to be clicked as a user
    // would, and each such click brings the warning for empty boxes.
    if (patientType != 0) {
        boxes->expect(kFill);
        QTest::mouseClick(
            w->findChild<QRadioButton*>(QStringLiteral("optPatientType_%1").arg(patientType)),
            Qt::LeftButton);
    }
    db->setPatients({});
    search(boxIndex, typed);
    // The whole record is compared, not just its last entry, so neither the type click nor the
    // search may cause an extra call.
    QCOMPARE(db->calls(), (QList<QStringList>{call}));
    // A charge slip search leaves the window's own type at 3 as well, and does not just send that
    // value.
    QCOMPARE(w->PatientType(), std::int16_t(boxIndex == 3 ? 3 : patientType));
}

// Finding nobody is not an error: no message appears, and both the focus and the typed text stay
// in the box so that the user can correct the entry.
void InquiryWindowTest::searchWithoutRows() {
    open();
    db->setPatients({});
    search(0, "nobody");
    QCOMPARE(w->listModel()->rowCount(), 0);
    QVERIFY(!w->lvwLookUp()->isEnabled());
    QCOMPARE(QApplication::focusWidget(), box(0));
    QCOMPARE(box(0)->text(), QStringLiteral("NOBODY"));
    auto* bar = w->findChild<QProgressBar*>("pbLoading");
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(boxes->count(), 0);
}

void InquiryWindowTest::searchWithRows() {
    open();
    auto* bar = w->findChild<QProgressBar*>("pbLoading");
    for (int rows : {1, 3}) {
        QList<PatientRow> list;
        // The number's byte array is a temporary, alive until the end of the statement. That is
        // long enough, because row() copies the text into a QString.
        for (int i = 0; i < rows; ++i)
            list << row(QByteArray::number(i + 1).constData(), "H", "N");
        db->setPatients(list);
        // A new spy for each round records the steps of one search. With three rows its last two
        // values must be 3 and then 0: the bar filled up completely and was then reset. The
        // maximum is not reset and stays at the row count.
        QSignalSpy values(bar, &QProgressBar::valueChanged);
        search(0, "n");
        QCOMPARE(w->listModel()->rowCount(), rows);
        QVERIFY(w->lvwLookUp()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w->lvwLookUp());
        QCOMPARE(bar->maximum(), rows);
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->value(), 0);
        // The bar reached its maximum before it was reset.
        QVERIFY(values.count() >= 2);
        QCOMPARE(values.at(values.count() - 2).first().toInt(), rows);
        QCOMPARE(values.last().first().toInt(), 0);
        QVERIFY(!lab::BusyCursor::isBusy());
    }
}

void InquiryWindowTest::rowsAndIcons() {
    open("B");
    // One row for each icon case. Admission "  2005  " gives In. An empty admission gives Cash
    // with hospital number "T-99" but Out with "12345". A row of nulls and the admission "OPD-1"
    // both give Out.
    db->setPatients({row("  2005  ", "H1", "INPATIENT", "A", "B", "RQ1"),
                     row("", "T-99", "CASH", "C", "D", "RQ2"),
                     row("", "12345", "OUTPATIENT", "E", "F", "RQ3"),
                     row(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                     row("OPD-1", nullptr, "NOHOSP", "G", "H", "RQ4")});
    search(0, "x");
    QCOMPARE(w->listModel()->columnCount(), 6);
    // The initial sort compares admissions as text. The three empty ones come first, in the order
    // they were put in, with null shown as empty text. "  2005  " follows with its blanks kept,
    // since a blank sorts before the "O" of "OPD-1".
    QCOMPARE(listColumn(0), (QStringList{"", "", "", "  2005  ", "OPD-1"}));
    QCOMPARE(listColumn(2), (QStringList{"CASH", "OUTPATIENT", "", "INPATIENT", "NOHOSP"}));
    QCOMPARE(listColumn(5), (QStringList{"RQ2", "RQ3", "", "RQ1", "RQ4"}));
    QList<ImageList1::Key> icons;
    for (int r = 0; r < 5; ++r)
        icons << w->listModel()->rowIcon(r);
    QCOMPARE(icons, (QList<ImageList1::Key>{ImageList1::Key::Cash, ImageList1::Key::Out,
                                            ImageList1::Key::Out, ImageList1::Key::In,
                                            ImageList1::Key::Out}));
}

void InquiryWindowTest::loadFailure_data() {
    QTest::addColumn<bool>("withRowsBefore");
    QTest::newRow("empty list") << false;
    QTest::newRow("list with rows") << true;
}

// A failed load must leave the window as it was before: earlier rows remain and the list stays
// enabled, or it remains empty and disabled. The progress bar and the busy cursor have to be put
// back on this path too.
void InquiryWindowTest::loadFailure() {
    QFETCH(bool, withRowsBefore);
    open();
    if (withRowsBefore) {
        db->setPatients({row("1", "H", "A"), row("2", "H", "B")});
        search(0, "a");
        QCOMPARE(w->listModel()->rowCount(), 2);
    }
    db->dropProcedure("sp_LabLoadPatients_WithExam2");
    // The old connection may still hold the definition of the dropped procedure, so the window is
    // given a fresh one. Without it the search could succeed and no error would appear.
    AppState().LabConnection = db->reconnect();
    boxes->expect("Could not find stored procedure", MsgResult::Ok, lab::applicationTitle());
    search(0, "b");
    QVERIFY(boxes->verify());
    QCOMPARE(boxes->last().icon, MsgIcon::None);
    QCOMPARE(boxes->last().buttons, lab::MsgButtons::Ok);
    QCOMPARE(w->listModel()->rowCount(), withRowsBefore ? 2 : 0);
    QCOMPARE(w->lvwLookUp()->isEnabled(), withRowsBefore);
    auto* bar = w->findChild<QProgressBar*>("pbLoading");
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QVERIFY(!lab::BusyCursor::isBusy());
    QVERIFY(w->isVisible());
}

// --- sorting ---------------------------------------------------------------------------------

void InquiryWindowTest::sorting_data() {
    // Values are compared as text, hence "100" before "20" before "99". A click on a header sorts
    // by that column and turns the direction around, starting from ascending.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("admOrder");
    QTest::addColumn<QString>("arrow");
    // Rows: adm, hosp, last, first, middle, request
    QTest::newRow("initial: admission ascending, 100 before 99")
        << "" << QList<int>{} << 0 << QStringList{"100", "20", "99"} << "";
    QTest::newRow("first click on Adm. # sorts descending")
        << "" << QList<int>{0} << 0 << QStringList{"99", "20", "100"} << "ArrowDown";
    QTest::newRow("last name once")
        << "" << QList<int>{2} << 2 << QStringList{"20", "100", "99"} << "ArrowDown";
    QTest::newRow("last name twice")
        << "" << QList<int>{2, 2} << 2 << QStringList{"99", "100", "20"} << "ArrowUp";
    // The direction belongs to the list and not to a column. The click on the last name makes it
    // descending, and the click on the first name makes it ascending again: ANA, BEA, ZED, which
    // are admissions 100, 20 and 99.
    QTest::newRow("last name then first name flips the direction")
        << "" << QList<int>{2, 3} << 3 << QStringList{"100", "20", "99"} << "ArrowUp";
    QTest::newRow("crossmatch: request number column")
        << "B" << QList<int>{5} << 5 << QStringList{"20", "99", "100"} << "ArrowDown";
}

void InquiryWindowTest::sorting() {
    QFETCH(QString, mode);
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(QStringList, admOrder);
    QFETCH(QString, arrow);
    open(mode);
    db->setPatients({row("99", "H1", "ABAD", "ZED", "M", "R2"),
                     row("100", "H2", "BAUTISTA", "ANA", "M", "R1"),
                     row("20", "H3", "CRUZ", "BEA", "M", "R3")});
    search(0, "x");
    QHeaderView* header = w->lvwLookUp()->header();
    // The clicks go through the real header. Five pixels from the section's left edge is well
    // within every column, and the position is asked for again each time, in viewport coordinates.
    for (int section : clicks)
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    QCOMPARE(listColumn(0), admOrder);
    QCOMPARE(w->listModel()->sortColumn(), column);
    for (int c = 0; c < w->listModel()->columnCount(); ++c) {
        const ImageList1::Key key = w->listModel()->headerImage(c);
        // Before the first click no column has a header image. After it the sorted column has the
        // arrow and all the others the Blank image, which is not the same as None.
        if (arrow.isEmpty())
            QCOMPARE(key, ImageList1::Key::None);
        else
            QCOMPARE(ImageList1::name(key), c == column ? arrow : QStringLiteral("Blank"));
    }
}

// Column and direction outlive a new search: M, Z and C arrive unsorted and are listed as Z, M, C.
// Showing the window again, by contrast, brings back the initial order and removes the header
// images.
void InquiryWindowTest::sortKeptAcrossSearch() {
    open();
    db->setPatients({row("1", "H", "B"), row("2", "H", "A")});
    search(0, "x");
    QHeaderView* header = w->lvwLookUp()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    QCOMPARE(listColumn(2), (QStringList{"B", "A"}));
    db->setPatients({row("3", "H", "M"), row("4", "H", "Z"), row("5", "H", "C")});
    search(0, "y");
    QCOMPARE(listColumn(2), (QStringList{"Z", "M", "C"}));
    QCOMPARE(w->listModel()->headerImage(2), ImageList1::Key::ArrowDown);
    QCOMPARE(w->listModel()->headerImage(0), ImageList1::Key::Blank);
    // A new showing starts from the initial settings again.
    w->hide();
    open();
    QCOMPARE(w->listModel()->sortColumn(), 0);
    QCOMPARE(w->listModel()->headerImage(2), ImageList1::Key::None);
}

// --- opening results -------------------------------------------------------------------------

void InquiryWindowTest::openResults_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("chargeSlip");
    QTest::newRow("Enter, no charge slip") << false << "";
    QTest::newRow("double-click, no charge slip") << true << "";
    QTest::newRow("Enter, charge slip kept untrimmed") << false << " cs5 ";
}

void InquiryWindowTest::openResults() {
    QFETCH(bool, doubleClick);
    QFETCH(QString, chargeSlip);
    open();
    // Put in with 200 first, but the list sorts 100 to the top. Row 1 is therefore patient 200,
    // and a window that used the order of the database would open the wrong patient.
    db->setPatients({row("200", "H-20", "REYES"), row("100", "H-10", "CRUZ")});
    db->addPatientInfo("200", info("REYES, JOSE"));
    if (chargeSlip.isEmpty())
        search(0, "r");
    else
        search(3, chargeSlip);
    QTreeView* list = w->lvwLookUp();
    // The first row (in the list's order) is selected after the load.
    QCOMPARE(w->listModel()->cellText(list->currentIndex().row(), 0), QStringLiteral("100"));
    if (doubleClick) {
        const QRect rect = list->visualRect(w->listModel()->index(1, 0));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    } else {
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
    // The viewer gets the charge slip as the box shows it, in upper case but with its blanks: "
    // cs5 " becomes " CS5 ". The trimming seen in the search parameters does not apply here.
    const QString cs = chargeSlip.toUpper();
    QCOMPARE(ViewerLog::get().calls,
             (QStringList{"#1 IdNumber=200", "#1 UserId=EMP-042", "#1 CSNumber=" + cs,
                          "#1 ViewMode=0", "#1 Show_Results"}));
    // The viewer must be released once the results have been shown, and the window must not hold
    // on to it.
    QCOMPARE(ViewerLog::get().alive, 0);
    QVERIFY(!w->holdsResultViewer());
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("200"));
    QCOMPARE(w->HospNum(), QStringLiteral("H-20"));
    QVERIFY(w->Valid());
    QCOMPARE(w->PatientInfo().PatientName, QStringLiteral("REYES, JOSE"));
    QCOMPARE(db->calls().last(), (QStringList{"Lab_Get_PatientInfo", "200"}));
}

// With exam mode on, a pick fills in the admission, hospital number and patient details for
// whoever opened the window. A viewer is still created and released, but it receives no value and
// is not shown.
void InquiryWindowTest::pickerMode() {
    open(QString(), true);
    db->setPatients({row("300", "H-30", "LIM")});
    db->addPatientInfo("300", info("LIM, KIM"));
    search(0, "lim");
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(ViewerLog::get().created, 1);
    QVERIFY(ViewerLog::get().calls.isEmpty());
    QCOMPARE(ViewerLog::get().alive, 0);
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("300"));
    QCOMPARE(w->HospNum(), QStringLiteral("H-30"));
    QCOMPARE(w->PatientInfo().PatientName, QStringLiteral("LIM, KIM"));
    QVERIFY(w->Valid());
    QVERIFY(!lab::BusyCursor::isBusy());
    w->setExamMode(false);
}

// Each pick gets a viewer of its own, and the first is gone before the end. No patient details
// were put in for either admission, so this also shows that results open without them.
void InquiryWindowTest::secondPatient() {
    open();
    db->setPatients({row("1", "H1", "A"), row("2", "H2", "B")});
    search(0, "x");
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Down);
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(ViewerLog::get().created, 2);
    QVERIFY(ViewerLog::get().calls.contains("#1 IdNumber=1"));
    QVERIFY(ViewerLog::get().calls.contains("#2 IdNumber=2"));
    QCOMPARE(ViewerLog::get().alive, 0);
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("2"));
}

void InquiryWindowTest::doubleClickOnEmptyList_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("default") << "";
    QTest::newRow("logbook") << "A";
    QTest::newRow("crossmatch") << "B";
}

// A disabled Qt widget does not handle mouse events itself, yet a double-click on the empty list
// has to be answered. In every mode the answer is this message, and nothing else is opened.
void InquiryWindowTest::doubleClickOnEmptyList() {
    QFETCH(QString, mode);
    open(mode);
    db->setPatients({});
    search(0, "nobody");
    QVERIFY(!w->lvwLookUp()->isEnabled());
    // A part of the message is enough for the expectation; the full text with its line break is
    // compared below.
    boxes->expect("No records found!", MsgResult::Ok, lab::applicationTitle());
    QTest::mouseDClick(w->lvwLookUp()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(boxes->verify());
    QCOMPARE(boxes->last().text, QStringLiteral("No records found!\r\nSorry you can't proceed!"));
    QCOMPARE(boxes->last().icon, MsgIcon::Information);
    QCOMPARE(boxes->last().buttons, lab::MsgButtons::Ok);
    QCOMPARE(ViewerLog::get().created, 0);
    QVERIFY(ReportLog::get().opened.isEmpty());
    QVERIFY(modalOpened.isEmpty());
}

void InquiryWindowTest::rowsWithoutSelection() {
    open();
    db->setPatients({row("1", "H1", "A")});
    search(0, "a");
    // clearSelection leaves the current index in place, so this separates the two: a current row
    // that is not selected must not be opened.
    w->lvwLookUp()->selectionModel()->clearSelection();
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    // With a single row at the top, a point just above the lower edge of the viewport lies on no
    // row at all.
    QTest::mouseDClick(w->lvwLookUp()->viewport(), Qt::LeftButton, {},
                       QPoint(20, w->lvwLookUp()->viewport()->height() - 5));
    QCOMPARE(ViewerLog::get().created, 0);
    QCOMPARE(boxes->count(), 0);
}

void InquiryWindowTest::openResultsFailures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("viewer not installed") << "viewer"
                                          << "tavrulen.labresultviewer";
    QTest::newRow("patient lookup fails") << "lookup"
                                          << "Lab_Get_PatientInfo";
}

void InquiryWindowTest::openResultsFailures() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    open();
    db->setPatients({row("1", "H1", "A")});
    if (failure == "viewer") {
        lab::ComponentRegistry::instance().unregisterComponent(lab::progid::ResultViewer);
    } else {
        db->dropProcedure("Lab_Get_PatientInfo");
        AppState().LabConnection = db->reconnect();
    }
    search(0, "a");
    // Valid() may already be true from an earlier test, since it is kept for the life of the
    // process. The check is therefore that a failed pick does not change it.
    const bool validBefore = w->Valid();
    boxes->expect(message, MsgResult::Ok, lab::applicationTitle());
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QVERIFY(boxes->verify());
    QVERIFY(!lab::BusyCursor::isBusy());
    QVERIFY(!w->holdsResultViewer());
    QCOMPARE(w->Valid(), validBefore);
    QVERIFY(!ViewerLog::get().calls.contains("#1 Show_Results"));
    // The window goes on working.
    QVERIFY(w->isVisible());
    db->setPatients({row("5", "H5", "B")});
    search(0, "b");
    QCOMPARE(listColumn(0), QStringList{"5"});
}

void InquiryWindowTest::patientInfoLookup() {
    db->allowRequestForms();
    open("A");
    db->setPatients({row("1", "H1", "A"), row("2", "H2", "B"), row("3", "H3", "C")});
    db->addPatientInfo("1", info("FIRST ROW"));
    // A second set of details for the same admission. The window takes the first row it gets and
    // ignores this one.
    db->addPatientInfo("1", info("SECOND ROW"));
    // Null details have to be read as empty strings, and a gap must not shift the values after it:
    // the twelfth value still arrives as RefNum.
    db->addPatientInfo("2", {"B, BEN", std::nullopt, "40", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             "CS-2", std::nullopt});
    search(0, "x");
    // The logbook mode reads the request form's lookup.
    const auto pick = [&](int r) {
        w->lvwLookUp()->setCurrentIndex(w->listModel()->index(r, 0));
        // Through the request form hand-off, which runs the lookup.
        modalHandler = [](QWidget* window) {
            // The handler is called for the menu and for the request form as well. The cast picks
            // out the menu; the form is simply ended by the return value.
            if (auto* menu = qobject_cast<QMenu*>(window))
                menu->findChild<QAction*>("mnuRequestForm")->trigger();
            return 0;
        };
        QTest::mouseClick(w->lvwLookUp()->viewport(), Qt::RightButton, {},
                          w->lvwLookUp()->visualRect(w->listModel()->index(r, 0)).center());
    };
    pick(0);
    QCOMPARE(db->calls().last(), (QStringList{"Lab_Get_PatientInfo_RequestForm", "1"}));
    QCOMPARE(w->PatientInfo().PatientName, QStringLiteral("FIRST ROW"));
    QCOMPARE(w->PatientInfo().CivilStatus, QStringLiteral("SINGLE"));
    pick(1);
    QCOMPARE(w->PatientInfo().PatientName, QStringLiteral("B, BEN"));
    QCOMPARE(w->PatientInfo().Sex, QString());
    QCOMPARE(w->PatientInfo().Physician, QString());
    QCOMPARE(w->PatientInfo().RefNum, QStringLiteral("CS-2"));
    pick(2); // no details at all: nothing of the previous patient lingers
    QCOMPARE(w->PatientInfo(), lab::frmPatientResultInquiry::PatientInfoRecord{});
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("3"));
    boxes->clear(); // the request form's own boxes are its business
}

// --- logbooks and request form ---------------------------------------------------------------

void InquiryWindowTest::crossmatchLogbook() {
    open("B");
    db->setPatients({row("1", "H1", "A", "F", "M", "RQ-777")});
    search(0, "a");
    QString previewTitle;
    // The title is read while the preview is up, inside the hook, as the window may be gone by the
    // time the key click returns.
    modalHandler = [&](QWidget* window) {
        previewTitle = window->windowTitle();
        return 0;
    };
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(ReportLog::get().opened, QStringList{lab::programFile("Lab_LogbookCrossmatch.RPT")});
    QCOMPARE(ReportLog::get().parameters.first(),
             (QStringList{"RQ-777", "1 Hospital Road, Santa Cruz"}));
    QCOMPARE(modalOpened.size(), 1); // the preview only: no date dialog
    QCOMPARE(previewTitle, QStringLiteral("LRA Logbook"));
    QCOMPARE(ViewerLog::get().created, 0);
    QCOMPARE(w->AdmissionNumber(), QString());
}

void InquiryWindowTest::patientLogbook_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("logbook, Enter") << "A" << false << "2005-03-01"
                                    << "2005-03-31";
    QTest::newRow("logbook, double-click") << "A" << true << "2005-03-01"
                                           << "2005-03-31";
    // The time of day is dropped on the way to the report: 2005-03-01T08:30:00 is passed on as
    // 03/01/2005.
    QTest::newRow("dates with a time") << "A" << false << "2005-03-01T08:30:00"
                                       << "2005-03-31T17:00:00";
    // An unknown mode searches like the default one but opens rows like the logbook mode, so "Q"
    // leads to the patient logbook and not to the result viewer.
    QTest::newRow("other mode") << "Q" << false << "2005-03-01"
                                << "2005-03-31";
}

void InquiryWindowTest::patientLogbook() {
    QFETCH(QString, mode);
    QFETCH(bool, doubleClick);
    QFETCH(QString, from);
    QFETCH(QString, to);
    open(mode);
    db->setPatients({row("1", "HN-555", "A")});
    search(0, "a");
    QString dialogTitle;
    // Plays the user in the date dialog. The dates travel through the application state and not
    // through a return value, so they are set there before the dialog ends.
    modalHandler = [&](QWidget* window) {
        if (window == lab::frmDateEntry::instance()) {
            dialogTitle = lab::frmDateEntry::instance()->lblTitle()->text();
            AppState().EntryDateFrom = from;
            AppState().EntryDateTo = to;
        }
        return 0;
    };
    if (doubleClick)
        QTest::mouseDClick(w->lvwLookUp()->viewport(), Qt::LeftButton, {},
                           w->lvwLookUp()->visualRect(w->listModel()->index(0, 0)).center());
    else
        QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(dialogTitle, QStringLiteral("LRA Logbook"));
    QCOMPARE(ReportLog::get().opened, QStringList{lab::programFile("LRA_Logbook_PerPatient.RPT")});
    QCOMPARE(ReportLog::get().parameters.first(),
             (QStringList{"1 Hospital Road, Santa Cruz", "HN-555", "03/01/2005", "03/31/2005"}));
    // The date dialog and the report preview, one window each.
    QCOMPARE(modalOpened.size(), 2);
    QCOMPARE(ViewerLog::get().created, 0);
}

void InquiryWindowTest::patientLogbookCancelled() {
    open("A");
    db->setPatients({row("1", "HN-555", "A")});
    search(0, "a");
    // The dialog reports a cancel by the text "CANCEL" in the start date. The window has to test
    // for it before using the value as a date, and then stops without a report or a message.
    modalHandler = [](QWidget*) {
        AppState().EntryDateFrom = "CANCEL";
        return 0;
    };
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(modalOpened.size(), 1);
    QVERIFY(ReportLog::get().opened.isEmpty());
    QCOMPARE(boxes->count(), 0);
    QVERIFY(w->isVisible());
}

void InquiryWindowTest::logbookFailure() {
    open("B");
    db->setPatients({row("1", "H1", "A", "F", "M", "RQ-1")});
    search(0, "a");
    ReportLog::get().failOpen = true;
    boxes->expect("cannot open", MsgResult::Ok, lab::applicationTitle());
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QVERIFY(boxes->verify());
    // If the report cannot be opened, no preview may appear and no half-open report may remain in
    // the application state.
    QVERIFY(modalOpened.isEmpty());
    QVERIFY(!AppState().CurrentReport);
    // Still usable: the next activation prints.
    ReportLog::get().failOpen = false;
    // The count of one after the second attempt also shows that the failed one left no entry in
    // the log.
    QTest::keyClick(w->lvwLookUp(), Qt::Key_Return);
    QCOMPARE(ReportLog::get().opened.size(), 1);
}

// The print menu needs both the logbook mode and the right button; the other rows each change one
// of the two.
void InquiryWindowTest::rightClick_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("menu");
    QTest::newRow("logbook, right") << "A" << int(Qt::RightButton) << true;
    QTest::newRow("logbook, left") << "A" << int(Qt::LeftButton) << false;
    QTest::newRow("default, right") << "" << int(Qt::RightButton) << false;
    QTest::newRow("crossmatch, right") << "B" << int(Qt::RightButton) << false;
}

void InquiryWindowTest::rightClick() {
    QFETCH(QString, mode);
    QFETCH(int, button);
    QFETCH(bool, menu);
    open(mode);
    db->setPatients({row("1", "H1", "A", "F", "M", "R")});
    search(0, "a");
    QString caption, item;
    modalHandler = [&](QWidget* window) {
        if (auto* m = qobject_cast<QMenu*>(window)) {
            caption = m->title();
            item = m->findChild<QAction*>("mnuRequestForm")->text();
        }
        return 0; // closed without a choice
    };
    // The button is kept as an int in the data table and is turned back into its enum type here.
    QTest::mouseClick(w->lvwLookUp()->viewport(), Qt::MouseButton(button), {},
                      w->lvwLookUp()->visualRect(w->listModel()->index(0, 0)).center());
    QCOMPARE(modalOpened, menu ? QStringList{"mnuPrint"} : QStringList{});
    if (menu) {
        QCOMPARE(caption, QStringLiteral("&Print"));
        QCOMPARE(item, QStringLiteral("&Request Form"));
    }
    QCOMPARE(ViewerLog::get().created, 0);
}

void InquiryWindowTest::requestFormHandOff() {
    db->allowRequestForms();
    open("A");
    db->setPatients({row("A-1", "H-1", "ONE"), row("A-2", "H-2", "TWO")});
    db->addPatientInfo("A-1", info("ONE, UNO", "CS-REF-1", "OR-111"));
    db->addPatientInfo("A-2", info("TWO, DOS", "CS-REF-2", "OR-222"));
    search(0, "x");
    QHash<QString, QString> shown;
    QString idNumber, csNumber;
    modalHandler = [&](QWidget* window) {
        // The handler runs once for the menu, where it chooses the item, and again for the request
        // form which that choice opens.
        if (auto* m = qobject_cast<QMenu*>(window)) {
            m->findChild<QAction*>("mnuRequestForm")->trigger();
            return 0;
        }
        // The form is a shared instance that the next hand-off fills again, so its values are
        // copied out while it is open.
        if (window == lab::frmRequestForm::instance()) {
            auto* form = lab::frmRequestForm::instance();
            idNumber = form->IdNumber();
            csNumber = form->CSNumber();
            for (const char* name :
                 {"txtRefNum", "txtHospNum", "txtPatientName", "txtAge", "txtSex", "txtRoomNum",
                  "txtRoomClass", "txtAdmNum", "txtHouse", "txtBarangay", "txtZipCode", "txtTown",
                  "txtPhysician"})
                shown.insert(QLatin1String(name), form->box(QLatin1String(name))->text());
        }
        return 0;
    };
    const auto rightClickRow = [&](int r) {
        QTest::mouseClick(w->lvwLookUp()->viewport(), Qt::RightButton, {},
                          w->lvwLookUp()->visualRect(w->listModel()->index(r, 0)).center());
    };
    rightClickRow(1);
    QCOMPARE(idNumber, QStringLiteral("A-2"));
    QCOMPARE(csNumber, QStringLiteral("CS-REF-2")); // nothing typed: the patient's RefNum
    // The two numbers cross over: the form's txtRefNum box shows the patient's OR number, while
    // the patient's RefNum is handed over as the charge slip number.
    QCOMPARE(shown.value("txtRefNum"), QStringLiteral("OR-222"));
    QCOMPARE(shown.value("txtHospNum"), QStringLiteral("H-2"));
    QCOMPARE(shown.value("txtPatientName"), QStringLiteral("TWO, DOS"));
    QCOMPARE(shown.value("txtAdmNum"), QStringLiteral("A-2"));
    QCOMPARE(shown.value("txtTown"), QStringLiteral("LAGUNA"));
    QCOMPARE(shown.value("txtPhysician"), QStringLiteral("DR. REYES"));
    QCOMPARE(w->AdmissionNumber(), QStringLiteral("A-2"));
    QCOMPARE(w->HospNum(), QStringLiteral("H-2"));

    // Going back to the first row makes sure the shared form is filled anew and keeps nothing of
    // patient A-2.
    rightClickRow(0);
    QCOMPARE(idNumber, QStringLiteral("A-1"));
    QCOMPARE(shown.value("txtRefNum"), QStringLiteral("OR-111"));
    QCOMPARE(shown.value("txtPatientName"), QStringLiteral("ONE, UNO"));

    // A charge slip typed in the search panel goes to the form as it stands.
    db->setPatients({row("A-1", "H-1", "ONE")});
    // A typed charge slip takes precedence over the patient's RefNum "CS-REF-1". Its leading blank
    // is kept, and only the case changes.
    search(3, " cs-9");
    rightClickRow(0);
    QCOMPARE(csNumber, QStringLiteral(" CS-9"));
    boxes->clear(); // the request form's own boxes are its business
}

// --- layout ----------------------------------------------------------------------------------

void InquiryWindowTest::designGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("twips");
    // Positions and sizes are in twips, measured from the parent. That is why the list starts at
    // 60 although its frame begins at 3960.
    QTest::newRow("imgSplitter") << "imgSplitter" << QRectF(3900, 240, 90, 8025);
    QTest::newRow("Frame2") << "Frame2" << QRectF(60, 180, 3795, 495);
    QTest::newRow("Frame3") << "Frame3" << QRectF(60, 600, 3795, 795);
    QTest::newRow("Picture1") << "Picture1" << QRectF(0, 1440, 3855, 6795);
    QTest::newRow("Frame5") << "Frame5" << QRectF(3960, 180, 7995, 8055);
    QTest::newRow("lvwLookUp") << "lvwLookUp" << QRectF(60, 180, 7815, 7815);
}

void InquiryWindowTest::designGeometry() {
    QFETCH(QString, name);
    QFETCH(QRectF, twips);
    open();
    // SizeControls takes its argument by reference and may correct it, so it needs a variable and
    // not a literal.
    float x = 6000;
    w->SizeControls(x); // a layout left over from this showing ...
    w->hide();
    open(); // ... is gone at the next
    QCOMPARE(w->twipsGeometry(name), twips);
    auto* widget = w->findChild<QWidget*>(name);
    QCOMPARE(widget->x(), lab::twipsToPixelsX(twips.left()));
    QCOMPARE(widget->width(), lab::twipsToPixelsX(twips.width()));
    // Resizing the window moves nothing.
    w->setWindowState(Qt::WindowNoState);
    w->resize(700, 500);
    QCOMPARE(w->twipsGeometry(name), twips);
}

void InquiryWindowTest::splitterDrag_data() {
    QTest::addColumn<double>("target"); // where the mouse goes, in twips from the window's left
    QTest::addColumn<double>("bar");    // where the bar stops
    QTest::addColumn<double>("x");      // where the panes are laid out
    // The window is 15000 twips wide and there are two limits. The bar stays 500 from either edge,
    // so between 500 and 14500. The panes need 750, so between 750 and 14250. A target of 600 is
    // therefore accepted for the bar while the panes are laid out at 750.
    QTest::newRow("to 5000") << 5000.0 << 5000.0 << 5000.0;
    QTest::newRow("far left") << 100.0 << 500.0 << 750.0;
    QTest::newRow("just left of the clamp") << 600.0 << 600.0 << 750.0;
    QTest::newRow("far right") << 14900.0 << 14500.0 << 14250.0;
}

void InquiryWindowTest::splitterDrag() {
    QFETCH(double, target);
    QFETCH(double, bar);
    QFETCH(double, x);
    open();
    w->setWindowState(Qt::WindowNoState);
    // resize() sets the size without the window frame, but the width in twips includes it. The
    // difference is taken off so that the total is exactly 15000, on which all the expected values
    // below are based.
    const int frame = w->frameGeometry().width() - w->width();
    w->resize(lab::twipsToPixelsX(15000) - frame, lab::twipsToPixelsY(9000));
    QCOMPARE(w->windowWidthTwips(), 15000.0);

    QWidget* handle = w->findChild<QWidget*>("imgSplitter");
    QWidget* picture = w->findChild<QWidget*>("picSplitter");
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 10));
    QVERIFY(w->SplitterMoving());
    QVERIFY(picture->isVisible());
    // The moving bar starts where the handle is, at half its width of 90 and 20 twips shorter.
    QCOMPARE(w->twipsGeometry("picSplitter"), QRectF(3900, 240, 45, 8005));
    // A move in fractional pixels, as a high-resolution pointer gives them.
    const double localX = (target - 3900) / lab::pixelsToTwipsX(1000) * 1000;
    // Built by hand because the mouse helpers take whole pixels. At 15 twips to a pixel, for
    // example, the target 5000 lies 1100 twips or 73.33 pixels from the handle, and rounding would
    // miss the exact value compared below.
    QMouseEvent move(QEvent::MouseMove, QPointF(localX, 10),
                     handle->mapToGlobal(QPointF(localX, 10)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QCOMPARE(w->twipsGeometry("picSplitter").left(), bar);
    QCOMPARE(w->twipsGeometry("Frame5").left(), 3960.0); // nothing else moves yet
    // Letting go is what lays out the panes; up to then just the bar has moved.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(localX, 10),
                        handle->mapToGlobal(QPointF(localX, 10)), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    QVERIFY(!w->SplitterMoving());
    QVERIFY(!picture->isVisible());

    QCOMPARE(w->twipsGeometry("Picture1").width(), x);
    QCOMPARE(w->twipsGeometry("Frame2").width(), x - 60);
    QCOMPARE(w->twipsGeometry("Frame3").width(), x - 60);
    // This width explains the lower limit of 750: at x = 750 the legend and the first three boxes
    // shrink to exactly zero, and any smaller x would make them negative.
    QCOMPARE(w->twipsGeometry("fraLegend").width(), x - 750);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w->twipsGeometry(QStringLiteral("txtSearchCategory_%1").arg(i)).width(), x - 750);
    QCOMPARE(w->twipsGeometry("txtSearchCategory_3").width(), 3105.0); // not resized
    QCOMPARE(w->twipsGeometry("imgSplitter").left(), x);
    QCOMPARE(w->twipsGeometry("Frame5").left(), x + 80);
    // With its left edge at x + 80 the frame ends 160 twips before the window's right edge,
    // wherever the splitter is. At the upper limit of 14250 it is still 510 wide and the list 360.
    QCOMPARE(w->twipsGeometry("Frame5").width(), 15000 - (x + 240));
    QCOMPARE(w->twipsGeometry("lvwLookUp").width(), 15000 - (x + 240) - 150);
    if (target == 5000) { // the worked example
        QCOMPARE(w->twipsGeometry("Frame2").width(), 4940.0);
        QCOMPARE(w->twipsGeometry("fraLegend").width(), 4250.0);
        QCOMPARE(w->twipsGeometry("Frame5").left(), 5080.0);
        QCOMPARE(w->twipsGeometry("Frame5").width(), 9760.0);
        QCOMPARE(w->twipsGeometry("lvwLookUp").width(), 9610.0);
        // The stored twips alone would not prove that the widget was moved, so its real position
        // in pixels is compared too.
        QCOMPARE(w->findChild<QWidget*>("Frame5")->x(), lab::twipsToPixelsX(5080));
    }
}

void InquiryWindowTest::narrowWindow() {
    open();
    w->setWindowState(Qt::WindowNoState);
    // Lifts the minimum size, which could otherwise keep the window from becoming this narrow.
    w->setMinimumSize(0, 0);
    w->resize(lab::twipsToPixelsX(1200), lab::twipsToPixelsY(3000));
    const double width = w->windowWidthTwips();
    // Below 1500 twips the two limits of 750 cross, and that is the case under test.
    QVERIFY(width < 1500);
    float x = 600;
    w->SizeControls(x);
    // The upper limit wins and is written back to the caller. At a width of 1200 it is 450, so 600
    // becomes 450. The legend would then be 450 - 750 = -300 wide, which is why the widths below
    // are checked for not being negative.
    QCOMPARE(double(x), width - 750);
    for (const char* name :
         {"Frame2", "Frame3", "fraLegend", "txtSearchCategory_0", "txtSearchCategory_1",
          "txtSearchCategory_2", "Picture1", "Frame5", "lvwLookUp"})
        QVERIFY2(w->twipsGeometry(QLatin1String(name)).width() >= 0, name);
}

// ---------------------------------------------------------------------------------------------

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Sends the standard data and settings folders to separate test locations, so a run does not
    // touch the user's own files. It must come before any code that asks for such a folder.
    QStandardPaths::setTestModeEnabled(true);
    int status = 0;
    {
        PatientListModelTest model;
        // qExec returns a value other than zero on failure. Combining the results with "or" keeps
        // a failure of the first test class visible even if the second one passes.
        status |= QTest::qExec(&model, argc, argv);
    }
    {
        // The inner block ends the test object before the application object, which must outlive
        // everything that uses widgets.
        InquiryWindowTest window;
        status |= QTest::qExec(&window, argc, argv);
    }
    return status;
}
