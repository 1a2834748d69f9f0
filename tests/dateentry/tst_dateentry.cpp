// The date entry dialog: its layouts, initial values and what OK and Cancel hand back
// through AppState. The dialog is driven through the modal hook as a user would.

#include "AppState.h"
#include "Modal.h"
#include "ScriptedMessageBoxes.h"
#include "TempDataFolder.h"
#include "frmDateEntry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>

using namespace lab;

namespace {

// Values the dialog must not overwrite unless its layout writes them.
const QString EarlierFrom = QStringLiteral("earlier-from");
const QString EarlierTo = QStringLiteral("earlier-to");
const QString EarlierYear = QStringLiteral("1999");
const QString EarlierDivision = QStringLiteral("XYZ");
const QString EarlierSemester = QStringLiteral("9");

// Called from init(), so every test row starts with these markers. None of them is a result the
// tests expect OK or Cancel to write: "XYZ" is not in the division list, and "9" is neither "1"
// nor "2". A field still holding its marker was therefore left alone.
void presetEntries() {
    AppState().EntryDateFrom = EarlierFrom;
    AppState().EntryDateTo = EarlierTo;
    AppState().EntryYear = EarlierYear;
    AppState().EntryDivision = EarlierDivision;
    AppState().EntrySemester = EarlierSemester;
}

// The same object comes back on every call, so a title or layout set through dialog() before
// runDialog() is what the driver then sees.
frmDateEntry* dialog() {
    return frmDateEntry::instance();
}

// Shows the dialog through the hook, which shows it (unless `onScreen` is false), runs
// `drive` on it and returns.
void runDialog(const std::function<void(frmDateEntry*)>& drive, bool onScreen = true) {
    // Counts the hook calls, so that a showModal() that never reaches the hook, or reaches it
    // twice, fails the test instead of skipping the driver unnoticed.
    int hooked = 0;
    Modal::setHook([&](QWidget* w) {
        ++hooked;
        auto* d = qobject_cast<frmDateEntry*>(w);
        if (!d)
            return 0;
        // With onScreen false the dialog stays hidden, and the driver has to press buttons with
        // click() rather than with simulated mouse events.
        if (onScreen) {
            d->show();
            // Keyboard focus needs an active window. The result of the wait is dropped, so a
            // window that is slow to activate does not fail the test by itself.
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d);
        }
        // The driver runs to its end before the result is read. A failed QCOMPARE or QVERIFY
        // inside a driver returns from that lambda only: the failure is recorded, but the code
        // after runDialog() still runs.
        drive(d);
        return d->result();
    });
    dialog()->showModal();
    // The hook holds references to hooked, drive and onScreen, which end with this function, so it
    // must be removed before returning.
    Modal::setHook({});
    QCOMPARE(hooked, 1);
}

// Sends a mouse press and release to the middle of the button, so the dialog must be on the
// screen. The row that never shows it uses click() instead.
void clickOk(frmDateEntry* d) {
    QTest::mouseClick(d->cmdDate(0), Qt::LeftButton);
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each data
// row. A slot ending in _data fills the table for the test of the same name. The tests share one
// dialog and one AppState, so what a test leaves behind matters to the next.
class tst_DateEntry : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase() and kept until the test object is destroyed. Each init() takes
    // its connection from it.
    std::unique_ptr<labtest::TempDataFolder> m_data;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneDialogPerProcess();
    void layoutAtLoad();
    void freshAtEachLoad();
    void logbookUse_data();
    void logbookUse();
    void datesTypedByKeyboard();
    void cancelWays_data();
    void cancelWays();
    void okAfterCancel();
    void endBeforeStartAccepted();
    void dateAndTimeLayout_data();
    void dateAndTimeLayout();
    void yearLayout_data();
    void yearLayout();
    void noLayoutVisibleWritesNothing();
    void driverWithoutAnswer();
};

// Runs once before the tests. Test mode is switched on first, so that standard paths looked up
// afterwards point to test locations and not to the user's own data.
void tst_DateEntry::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // A fixed locale, so that the short date format typed below is known.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // An exception must not leave a test slot. Turned into a QFAIL here, it makes Qt Test skip the
    // test functions, which could not run without the database.
    try {
        m_data = std::make_unique<labtest::TempDataFolder>();
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("no temporary database: %1").arg(e.what())));
    }
}

// The reset comes first, so the connection and the markers are laid over a fresh state and are not
// lost to it.
void tst_DateEntry::init() {
    resetAppState();
    AppState().LabConnection = m_data->connect();
    presetEntries();
}

// Runs after a failed row too, when a check may have returned early and left the dialog showing.
void tst_DateEntry::cleanup() {
    Modal::setHook({});
    if (dialog()->isVisible())
        dialog()->hide();
    resetAppState();
}

void tst_DateEntry::oneDialogPerProcess() {
    QCOMPARE(frmDateEntry::instance(), frmDateEntry::instance());
    // Two null pointers would also compare equal, so the pointer itself is checked as well.
    QVERIFY(frmDateEntry::instance());
}

void tst_DateEntry::layoutAtLoad() {
    const QDate today = QDate::currentDate();
    runDialog([&](frmDateEntry* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Date Entry"));
        QVERIFY(d->isModal());
        QCOMPARE(d->lblTitle()->text(), QStringLiteral("Report Date"));
        QCOMPARE(d->lblTitle()->objectName(), QStringLiteral("lblTitle"));
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("imgTitle")));
        QVERIFY(!d->findChild<QLabel*>(QStringLiteral("imgTitle"))->pixmap().isNull());

        // Fixed size, no minimize or maximize box, centred on the screen.
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QVERIFY(!(d->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The distance is |dx| + |dy|, which leaves room for rounding when sizes are halved: one
        // pixel off in both directions gives 2 and passes, two and one gives 3 and fails.
        const QPoint centre = d->screen()->availableGeometry().center();
        QVERIFY2((d->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dialog centre %1,%2")
                                .arg(d->frameGeometry().center().x())
                                .arg(d->frameGeometry().center().y())));

        // The date range layout is the visible one.
        QVERIFY(d->fraNoTime()->isVisible());
        QVERIFY(!d->fraWithTime()->isVisible());
        QVERIFY(!d->fraYear()->isVisible());

        for (QDateEdit* picker : {d->dtStart(), d->dtEnd()}) {
            QCOMPARE(picker->date(), today);
            QCOMPARE(picker->time(), QTime(0, 0));
            QVERIFY(picker->calendarPopup());
            // The year must show all four digits, which the keyboard test relies on when it types
            // 2005.
            QVERIFY(picker->displayFormat().contains(QStringLiteral("yyyy")));
        }
        QCOMPARE(d->dtStart()->objectName(), QStringLiteral("dtStart"));
        QCOMPARE(d->dtEnd()->objectName(), QStringLiteral("dtEnd"));

        const QDateTime now = QDateTime::currentDateTime();
        // The pickers drop the seconds, so they may lag the clock by almost a minute, plus the
        // time since loading. Loaded at 10:15:50 they hold 10:15:00; checked at 10:16:05 that is
        // 65 seconds, within the 120 allowed.
        for (QDateTimeEdit* picker : {d->dtStartWithTime(), d->dtEndWithTime()}) {
            QCOMPARE(picker->displayFormat(), QStringLiteral("MM/dd/yyyy hh:mm AP"));
            QCOMPARE(picker->time().second(), 0);
            QVERIFY(qAbs(picker->dateTime().secsTo(now)) < 120);
        }

        QCOMPARE(d->dtYear()->displayFormat(), QStringLiteral("yyyy"));
        QCOMPARE(d->dtYear()->date().year(), today.year());
        QCOMPARE(d->cboDivision()->count(), 3);
        QCOMPARE(d->cboDivision()->itemText(0), QStringLiteral("ACP"));
        QCOMPARE(d->cboDivision()->itemText(1), QStringLiteral("HTM"));
        QCOMPARE(d->cboDivision()->itemText(2), QStringLiteral("IMM"));
        QCOMPARE(d->cboDivision()->currentText(), QStringLiteral("ACP"));
        QCOMPARE(d->cboSemester()->count(), 2);
        QCOMPARE(d->cboSemester()->itemText(0), QStringLiteral("1st Semester"));
        QCOMPARE(d->cboSemester()->itemText(1), QStringLiteral("2nd Semester"));
        // An index of -1 means that nothing is chosen. yearLayout() shows what OK writes in that
        // case.
        QCOMPARE(d->cboSemester()->currentIndex(), -1);
        // The year frame around it is hidden, so isVisible() would be false whatever the combo's
        // own state. isHidden() reads the combo's own flag.
        QVERIFY(d->cboSemester()->isHidden());

        QCOMPARE(d->cmdDate(0)->text(), QStringLiteral("&Ok"));
        QCOMPARE(d->cmdDate(1)->text(), QStringLiteral("&Cancel"));
        QCOMPARE(d->cmdDate(0)->objectName(), QStringLiteral("cmdDate_0"));
        QCOMPARE(d->cmdDate(1)->objectName(), QStringLiteral("cmdDate_1"));
        QVERIFY(d->cmdDate(0)->isFlat());
        QVERIFY(d->cmdDate(1)->isFlat());
        d->cmdDate(1)->click();
    });
    QVERIFY(!dialog()->isVisible());
}

// The first showing changes the title, a date, the layout and the division, then cancels. The
// controls are read before the next showing, so the initial values must already be back by then,
// when a caller would set up its own layout.
void tst_DateEntry::freshAtEachLoad() {
    // Whatever the last showing changed, the next load starts from the initial values.
    dialog()->lblTitle()->setText(QStringLiteral("LRA Logbook"));
    runDialog([](frmDateEntry* d) {
        d->dtStart()->setDate(QDate(2001, 2, 3));
        d->fraNoTime()->hide();
        d->fraYear()->show();
        d->cboDivision()->setCurrentIndex(2);
        d->cmdDate(1)->click();
    });
    QVERIFY(!dialog()->isLoaded());
    QCOMPARE(dialog()->lblTitle()->text(), QStringLiteral("Report Date"));
    QCOMPARE(dialog()->dtStart()->date(), QDate::currentDate());
    // The dialog is hidden at this point, which makes isVisible() false for both frames.
    // isVisibleTo() tells whether a frame would appear once the dialog is shown.
    QVERIFY(dialog()->fraNoTime()->isVisibleTo(dialog()));
    QVERIFY(!dialog()->fraYear()->isVisibleTo(dialog()));
    QCOMPARE(dialog()->cboDivision()->currentIndex(), 0);
    runDialog([](frmDateEntry* d) { d->cmdDate(1)->click(); });
}

void tst_DateEntry::logbookUse_data() {
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("on the screen") << true;
    // OK must write the dates here as well, so the choice of layout cannot depend on the window
    // really being on the screen.
    QTest::newRow("never shown") << false;
}

void tst_DateEntry::logbookUse() {
    QFETCH(bool, onScreen);
    // As the per-patient logbook uses it: the title set, then shown, then the dates read.
    dialog()->lblTitle()->setText(QStringLiteral("LRA Logbook"));
    // Filled inside the driver, because the title returns to its initial text once the dialog has
    // closed. It proves that showing the dialog keeps a title set beforehand.
    QString titleShown;
    runDialog(
        [&](frmDateEntry* d) {
            titleShown = d->findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
            if (onScreen)
                clickOk(d);
            else
                d->cmdDate(0)->click();
        },
        onScreen);
    QCOMPARE(titleShown, QStringLiteral("LRA Logbook"));

    const QDate today = QDate::currentDate();
    QCOMPARE(AppState().EntryDateFrom, today.toString(Qt::ISODate));
    QCOMPARE(AppState().EntryDateTo, today.toString(Qt::ISODate));
    // Reading the text back as an ISO date must give the same day, as a caller would do it.
    QCOMPARE(QDate::fromString(AppState().EntryDateFrom, Qt::ISODate), today);
    QCOMPARE(QDate::fromString(AppState().EntryDateTo, Qt::ISODate), today);
    // The year layout's fields are left alone.
    QCOMPARE(AppState().EntryYear, EarlierYear);
    QCOMPARE(AppState().EntryDivision, EarlierDivision);
    QCOMPARE(AppState().EntrySemester, EarlierSemester);
}

void tst_DateEntry::datesTypedByKeyboard() {
    runDialog([](frmDateEntry* d) {
        QCOMPARE(d->dtStart()->displayFormat(), QStringLiteral("M/d/yyyy"));
        d->dtStart()->setFocus();
        // Typing starts in the month. For "31/2005", 3 completes the month, 1 could still become
        // 10 to 19 and so needs the "/", and 2005 fills the year: March 1. For "3312005", 3 is the
        // month, 31 completes the day and 2005 follows: March 31.
        d->dtStart()->setSelectedSection(QDateTimeEdit::MonthSection);
        // Each section takes its digits; a complete month or day moves on by itself, "/"
        // moves on from a section that could still take a digit.
        QTest::keyClicks(d->dtStart(), QStringLiteral("31/2005"));
        d->dtEnd()->setFocus();
        d->dtEnd()->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClicks(d->dtEnd(), QStringLiteral("3312005"));
        QCOMPARE(d->dtStart()->date(), QDate(2005, 3, 1));
        QCOMPARE(d->dtEnd()->date(), QDate(2005, 3, 31));
        clickOk(d);
    });
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("2005-03-01"));
    QCOMPARE(AppState().EntryDateTo, QStringLiteral("2005-03-31"));
}

void tst_DateEntry::cancelWays_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("Esc in a date picker") << "escape-picker";
    QTest::newRow("close box") << "close";
}

void tst_DateEntry::cancelWays() {
    QFETCH(QString, how);
    // No message box is scripted, as cancelling is expected to ask nothing. verify() checks this
    // at the end.
    labtest::ScriptedMessageBoxes boxes;
    bool closed = false;
    runDialog([&](frmDateEntry* d) {
        d->dtStart()->setDate(QDate(2005, 3, 1)); // a value the user chose, then dropped
        if (how == QLatin1String("button"))
            QTest::mouseClick(d->cmdDate(1), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == QLatin1String("escape-picker")) {
            // The key goes to the picker and not to the dialog, so this row passes only if the
            // picker lets Esc through to its parent.
            d->dtEnd()->setFocus();
            QTest::keyClick(d->dtEnd(), Qt::Key_Escape);
        } else
            d->close();
        // Must be read inside the driver: the dialog is hidden after the driver returns even when
        // nothing was answered, so a later check would prove nothing.
        closed = !d->isVisible();
    });
    QVERIFY(closed);
    // Cancel is reported through this one field, which gets the word "CANCEL" in place of a date.
    // The other four keep their earlier values, so a caller has to look here before using them.
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("CANCEL"));
    QCOMPARE(AppState().EntryDateTo, EarlierTo);
    QCOMPARE(AppState().EntryYear, EarlierYear);
    QCOMPARE(AppState().EntryDivision, EarlierDivision);
    QCOMPARE(AppState().EntrySemester, EarlierSemester);
    QCOMPARE(dialog()->result(), int(QDialog::Rejected));
    QVERIFY(boxes.verify());
}

// Both showings run within one test, with no init() between them, so the second starts with
// "CANCEL" still in the field and OK has to replace it.
void tst_DateEntry::okAfterCancel() {
    runDialog([](frmDateEntry* d) { d->cmdDate(1)->click(); });
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("CANCEL"));
    runDialog([](frmDateEntry* d) {
        d->dtStart()->setDate(QDate(2005, 3, 1));
        d->dtEnd()->setDate(QDate(2005, 3, 31));
        clickOk(d);
    });
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("2005-03-01"));
    QCOMPARE(AppState().EntryDateTo, QStringLiteral("2005-03-31"));
}

// The dialog neither swaps nor refuses a reversed range. Callers can receive a start later than
// the end, here March 31 to March 1.
void tst_DateEntry::endBeforeStartAccepted() {
    labtest::ScriptedMessageBoxes boxes; // no warning either
    runDialog([](frmDateEntry* d) {
        d->dtStart()->setDate(QDate(2005, 3, 31));
        d->dtEnd()->setDate(QDate(2005, 3, 1));
        clickOk(d);
    });
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("2005-03-31"));
    QCOMPARE(AppState().EntryDateTo, QStringLiteral("2005-03-01"));
    QVERIFY(boxes.verify());
}

// The last column is the division expected after OK. A hidden division combo leaves the earlier
// "XYZ" in place, although an entry is selected in it. In the third row both frames are visible,
// and the layout with times must win.
void tst_DateEntry::dateAndTimeLayout_data() {
    QTest::addColumn<bool>("divisionHidden");
    QTest::addColumn<bool>("alsoDateRangeVisible");
    QTest::addColumn<QString>("division");

    QTest::newRow("division shown") << false << false << "HTM";
    QTest::newRow("division hidden") << true << false << EarlierDivision;
    QTest::newRow("ahead of the date range") << false << true << "HTM";
}

void tst_DateEntry::dateAndTimeLayout() {
    QFETCH(bool, divisionHidden);
    QFETCH(bool, alsoDateRangeVisible);
    QFETCH(QString, division);

    // A caller picks the layout before showing the dialog.
    frmDateEntry* d = dialog();
    // These settings are made on the loaded dialog and must survive the showing. Index 1 of the
    // division list is "HTM".
    d->fraNoTime()->setVisible(alsoDateRangeVisible);
    d->fraWithTime()->show();
    d->cboDivision()->setCurrentIndex(1);
    d->cboDivision()->setHidden(divisionHidden);
    runDialog([](frmDateEntry* d) {
        // A decoy: in the row where the date range is visible too, 2004-01-01 would turn up in the
        // result if the wrong pickers were read.
        d->dtStart()->setDate(QDate(2004, 1, 1)); // not the visible layout's pickers
        d->dtStartWithTime()->setDateTime(QDateTime(QDate(2005, 3, 1), QTime(8, 30)));
        d->dtEndWithTime()->setDateTime(QDateTime(QDate(2005, 3, 31), QTime(17, 45)));
        clickOk(d);
    });
    // The text has a 24-hour time without seconds, although the picker displays AM and PM: 05:45
    // PM becomes T17:45. The check below shows that it still parses as an ISO date and time.
    QCOMPARE(AppState().EntryDateFrom, QStringLiteral("2005-03-01T08:30"));
    QCOMPARE(AppState().EntryDateTo, QStringLiteral("2005-03-31T17:45"));
    QCOMPARE(QDateTime::fromString(AppState().EntryDateTo, Qt::ISODate),
             QDateTime(QDate(2005, 3, 31), QTime(17, 45)));
    QCOMPARE(AppState().EntryDivision, division);
    QCOMPARE(AppState().EntryYear, EarlierYear);
    QCOMPARE(AppState().EntrySemester, EarlierSemester);
}

void tst_DateEntry::yearLayout_data() {
    QTest::addColumn<bool>("semesterShown");
    QTest::addColumn<int>("semesterIndex");
    QTest::addColumn<QString>("semester");

    // The text is the list index plus one, so 0 gives "1" and 1 gives "2". With no choice, -1
    // gives an empty text and not "0". The hidden row selects index 1 on purpose: the earlier "9"
    // must stay, not become "2".
    QTest::newRow("semester hidden") << false << 1 << EarlierSemester;
    QTest::newRow("first semester") << true << 0 << "1";
    QTest::newRow("second semester") << true << 1 << "2";
    QTest::newRow("no semester chosen") << true << -1 << "";
}

void tst_DateEntry::yearLayout() {
    QFETCH(bool, semesterShown);
    QFETCH(int, semesterIndex);
    QFETCH(QString, semester);

    frmDateEntry* d = dialog();
    d->fraNoTime()->hide();
    d->fraYear()->show();
    d->cboSemester()->setVisible(semesterShown);
    runDialog([&](frmDateEntry* d) {
        // Only the year is handed back; the month and day set here do not appear in any field.
        d->dtYear()->setDate(QDate(1987, 6, 1));
        d->cboDivision()->setCurrentIndex(2);
        d->cboSemester()->setCurrentIndex(semesterIndex);
        clickOk(d);
    });
    QCOMPARE(AppState().EntryYear, QStringLiteral("1987"));
    QCOMPARE(AppState().EntryDivision, QStringLiteral("IMM"));
    QCOMPARE(AppState().EntrySemester, semester);
    QCOMPARE(AppState().EntryDateFrom, EarlierFrom);
    QCOMPARE(AppState().EntryDateTo, EarlierTo);
}

// The other two layouts start hidden, so hiding the date range leaves none. OK still closes the
// dialog as accepted, but all five fields keep their earlier values.
void tst_DateEntry::noLayoutVisibleWritesNothing() {
    dialog()->fraNoTime()->hide();
    runDialog([](frmDateEntry* d) { clickOk(d); });
    QCOMPARE(AppState().EntryDateFrom, EarlierFrom);
    QCOMPARE(AppState().EntryDateTo, EarlierTo);
    QCOMPARE(AppState().EntryYear, EarlierYear);
    QCOMPARE(AppState().EntryDivision, EarlierDivision);
    QCOMPARE(AppState().EntrySemester, EarlierSemester);
    QCOMPARE(dialog()->result(), int(QDialog::Accepted));
}

void tst_DateEntry::driverWithoutAnswer() {
    // A driver that neither accepts nor cancels leaves the fields alone; the dialog is
    // hidden and unloaded all the same.
    runDialog([](frmDateEntry*) {});
    // The empty driver leaves the dialog showing, so it is showModal() that has to hide and unload
    // it after the hook returns.
    QVERIFY(!dialog()->isVisible());
    QVERIFY(!dialog()->isLoaded());
    QCOMPARE(AppState().EntryDateFrom, EarlierFrom);
    QCOMPARE(AppState().EntryDateTo, EarlierTo);
}

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_DateEntry)
#include "tst_dateentry.moc"
