// The result viewer component over a real embedded database: what it shows for a patient,
// the flags, the searched charge slip first, closing, and its failures.

#include "AppState.h"
#include "ComponentRegistry.h"
#include "Components.h"
#include "Connection.h"
#include "LabResultViewer.h"
#include "MessageBox.h"
#include "Modal.h"
#include "RecordSet.h"
#include "ResultViewerRegistration.h"
#include "ScriptedMessageBoxes.h"
#include "TempDataFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// What the window showed, read while it was open.
struct Shown {
    // Stays 0 unless the modal hook runs, and capture() sets it to 1 without counting. A 0 after
    // Show_Results() therefore means that no window reached the hook since init().
    int windows = 0;
    QString title;
    QHash<QString, QString> labels;
    QStringList requests;     // charge slip per top-level item, in order
    // requests, exams and flagColours are filled in the same loop, so index i means the same
    // request in all three.
    QList<QStringList> exams; // per request: "exam|result|flag|unit|range"
    QList<QList<QColor>> flagColours;
    QString current; // charge slip of the current item
    bool noResultsShown = false;
};

// Copies plain values out of the widgets, so the tests can compare them after Show_Results() has
// returned and the window may be gone.
Shown capture(QWidget* window) {
    Shown s;
    s.windows = 1;
    s.title = window->windowTitle();
    // Labels are keyed by object name. Unnamed ones are skipped, as they would all share the empty
    // key.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->objectName().isEmpty())
            s.labels.insert(label->objectName(), label->text());
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tvwResults"));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* request = tree->topLevelItem(i);
        s.requests << request->data(0, Qt::UserRole).toString();
        QStringList exams;
        QList<QColor> colours;
        for (int c = 0; c < request->childCount(); ++c) {
            QTreeWidgetItem* e = request->child(c);
            exams << QStringList{e->text(0), e->text(1), e->text(2), e->text(3), e->text(4)}.join(
                u'|');
            // An item without a foreground of its own yields a default brush, whose colour is a
            // valid black rather than an invalid QColor.
            colours << e->foreground(2).color();
        }
        s.exams << exams;
        s.flagColours << colours;
    }
    if (tree->currentItem())
        s.current = tree->currentItem()->data(0, Qt::UserRole).toString();
    auto* none = window->findChild<QLabel*>(QStringLiteral("lblNoResults"));
    // isHidden() reports an explicit hide. isVisible() would be false for every child while the
    // window itself is not yet on screen, as is the case when the hook reads it.
    s.noResultsShown = none && !none->isHidden();
    return s;
}

} // namespace

class ResultViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void registeredUnderItsName();
    void showsThePatientsRequests();
    void chargeSlipFirst_data();
    void chargeSlipFirst();
    void flags_data();
    void flags();
    void admissionWithoutRequests();
    void closes_data();
    void closes();
    void failures_data();
    void failures();

private:
    std::shared_ptr<lab::IResultViewer> viewer(const QString& adm, const QString& cs = {});
    void replaceResults(const QString& select);

    std::unique_ptr<labtest::TempDataFolder> folder;
    std::shared_ptr<lab::Connection> connection;
    std::unique_ptr<labtest::ScriptedMessageBoxes> boxes;
    Shown shown;
    // Optional extra step for one test, run by the hook after the capture. init() clears it, so it
    // does not carry over to the next test or data row.
    std::function<void(QWidget*)> drive;
    QString admission; // an admission of the seeded data with several requests
};

void ResultViewerTest::initTestCase() {
    // Sends QStandardPaths lookups to separate test locations, away from the user's real settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
}

void ResultViewerTest::init() {
    folder = std::make_unique<labtest::TempDataFolder>(40);
    connection = folder->connect();
    lab::ComponentRegistry::instance().clear();
    // The lambda reads the member at call time instead of copying the pointer. Tests can replace
    // or reset connection after registration and the component gets the new state.
    lab::registerResultViewer(lab::ComponentRegistry::instance(), [this] { return connection; });
    boxes = std::make_unique<labtest::ScriptedMessageBoxes>();
    shown = Shown{};
    drive = nullptr;
    lab::Modal::setHook([this](QWidget* window) {
        // Capture comes before drive because drive may close the window.
        shown = capture(window);
        if (drive)
            drive(window);
        return 0;
    });
    // Picks the admission with the most requests and breaks ties by AdmNum, so the choice is
    // repeatable. Two requests are the minimum for the ordering tests to mean anything.
    lab::RecordSet rs = connection->query(QStringLiteral(
        "SELECT AdmNum FROM Laboratory.tbLabRequest GROUP BY AdmNum HAVING count(*) >= 2 "
        "ORDER BY count(*) DESC, AdmNum LIMIT 1"));
    QVERIFY2(rs.RecordCount() == 1, "the seeded data hold an admission with several requests");
    admission = rs.cell(0, 0);
}

void ResultViewerTest::cleanup() {
    // The hook captures this, so it is removed before the members it uses are torn down.
    lab::Modal::setHook({});
    if (boxes)
        boxes->verify();
    boxes.reset();
    lab::ComponentRegistry::instance().clear();
    // The connection was opened from the temporary folder, so it is let go before the folder is.
    connection.reset();
    folder.reset();
}

// Creates the viewer through the registry, by the same route as init() registered it, and sets its
// inputs before the caller runs Show_Results(). An empty cs means that no charge slip was searched
// for.
std::shared_ptr<lab::IResultViewer> ResultViewerTest::viewer(const QString& adm,
                                                             const QString& cs) {
    auto v =
        lab::ComponentRegistry::instance().createAs<lab::IResultViewer>(lab::progid::ResultViewer);
    v->setIdNumber(adm);
    v->setUserId(QStringLiteral("EMP-1"));
    v->setCSNumber(cs);
    v->setViewMode(QStringLiteral("0"));
    return v;
}

// Swaps all steps of the results procedure for one SELECT, which lets a test dictate the exact
// rows and columns the viewer receives.
void ResultViewerTest::replaceResults(const QString& select) {
    connection->execute(QStringLiteral(
        "DELETE FROM Laboratory.lab_procedure_steps WHERE procedure = 'Lab_Get_PatientResults'"));
    // The SELECT is bound as a parameter, so the quotes inside it need no escaping.
    connection->execute(QStringLiteral("INSERT INTO Laboratory.lab_procedure_steps "
                                       "(procedure, step, sql) VALUES "
                                       "('Lab_Get_PatientResults', 1, ?1)"),
                        {select});
    connection = folder->connect(); // procedure definitions are read once per connection
}

void ResultViewerTest::registeredUnderItsName() {
    // The name is spelled out here rather than taken from the progid constant, so a change to the
    // constant's text makes this fail.
    QVERIFY(lab::ComponentRegistry::instance().isRegistered("TAVRULEN.LabResultViewer"));
    auto a = lab::ComponentRegistry::instance().create(lab::progid::ResultViewer);
    auto b = lab::ComponentRegistry::instance().create(lab::progid::ResultViewer);
    QVERIFY(a != b); // a new instance for every activation
}

void ResultViewerTest::showsThePatientsRequests() {
    viewer(admission)->Show_Results();
    QCOMPARE(shown.windows, 1);
    QCOMPARE(shown.title, QStringLiteral("Laboratory Results"));

    // Expected values come from the same procedures and database, so the test does not depend on
    // particular seeded patients.
    lab::RecordSet info =
        connection->callProcedure(QStringLiteral("Lab_Get_PatientInfo"), {admission});
    QVERIFY(info.RecordCount() > 0);
    QCOMPARE(shown.labels.value("lblAdmNum"), admission);
    QCOMPARE(shown.labels.value("lblPatientName"), info.field(u"PatientName"));
    QCOMPARE(shown.labels.value("lblAge"), info.field(u"Age"));
    QCOMPARE(shown.labels.value("lblSex"), info.field(u"Sex"));
    QVERIFY(shown.labels.value("lblRoom").startsWith(info.field(u"RoomID")));

    // Every row of the procedure, grouped by request in the order given (newest first).
    lab::RecordSet rows =
        connection->callProcedure(QStringLiteral("Lab_Get_PatientResults"), {admission});
    // The list keeps first-appearance order, which the hash cannot. Rows for slips A, A, B give
    // order [A, B] and counts A=2, B=1.
    QStringList order;
    QHash<QString, int> examCount;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const QString cs = rows.cell(r, rows.fieldIndex(u"CSNumber"));
        if (!order.contains(cs))
            order << cs;
        ++examCount[cs];
    }
    QVERIFY(order.size() >= 2);
    QCOMPARE(shown.requests, order);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(shown.exams.at(i).size(), examCount.value(order.at(i)));
    // With no charge slip given, no item may be preselected.
    QVERIFY(shown.current.isEmpty());
    QVERIFY(!shown.noResultsShown);
    // The first exam row carries the procedure's values.
    const QString first = QStringList{rows.cell(0, rows.fieldIndex(u"Result")),
                                      rows.cell(0, rows.fieldIndex(u"Unit")),
                                      rows.cell(0, rows.fieldIndex(u"ReferenceRange"))}
                              .join(u'|');
    // Cells are 0 name, 1 result, 2 flag, 3 unit, 4 range. The flag is left out below because the
    // viewer shows it as a word, not as the stored value; flags() covers it.
    const QStringList cells = shown.exams.at(0).at(0).split(u'|');
    QCOMPARE(QStringList({cells.at(1), cells.at(3), cells.at(4)}).join(u'|'), first);
    // Only the start is compared because the cell also carries the exam code after the name.
    QVERIFY(cells.at(0).startsWith(rows.cell(0, rows.fieldIndex(u"ExamName"))));
}

void ResultViewerTest::chargeSlipFirst_data() {
    QTest::addColumn<int>("pick"); // which request (from the newest) the user searched by
    QTest::newRow("the oldest request") << -1;
    QTest::newRow("the newest request") << 0;
}

void ResultViewerTest::chargeSlipFirst() {
    QFETCH(int, pick);
    viewer(admission)->Show_Results();
    // A copy is needed, since each later Show_Results() overwrites shown.
    const QStringList natural = shown.requests;
    const QString cs = pick < 0 ? natural.last() : natural.at(pick);
    viewer(admission, cs)->Show_Results();
    QCOMPARE(shown.requests.first(), cs);
    QCOMPARE(shown.current, cs);
    // The searched slip moves to the front and the others keep their order: [C, B, A] searched by
    // A must give [A, C, B], so rest is [C, B].
    QStringList rest = natural;
    rest.removeOne(cs);
    QCOMPARE(shown.requests.mid(1), rest);
    // A charge slip that is not this patient's changes nothing.
    viewer(admission, QStringLiteral("NOT-A-SLIP"))->Show_Results();
    QCOMPARE(shown.requests, natural);
    QVERIFY(shown.current.isEmpty());
}

void ResultViewerTest::flags_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("high") << "H"
                          << "High" << QColor(200, 0, 0);
    QTest::newRow("low") << "L"
                         << "Low" << QColor(0, 70, 200);
    QTest::newRow("lower-case h") << "h"
                                  << "High" << QColor(200, 0, 0);
    // The invalid QColor marks a row whose colour is not compared.
    QTest::newRow("normal") << ""
                            << "" << QColor();
}

void ResultViewerTest::flags() {
    QFETCH(QString, flag);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // The SELECT takes no parameter, so it returns this single row whatever admission is asked
    // for.
    replaceResults(
        QStringLiteral("SELECT 'CS1' AS CSNumber, '2005-03-01 08:00' AS DateRequested, "
                       "'CHEMISTRY' AS Section, 'GLU' AS ExamCode, 'GLUCOSE' AS ExamName, "
                       "'7.9' AS Result, 'mmol/L' AS Unit, '3.9 - 6.1' AS ReferenceRange, "
                       "'%1' AS Flag, '2005-03-01 10:00' AS ResultDate")
            .arg(flag));
    viewer(admission)->Show_Results();
    QCOMPARE(shown.requests, QStringList{"CS1"});
    // Name and code share one cell, joined by two spaces. For flag "h" the whole line is "GLUCOSE
    // GLU|7.9|High|mmol/L|3.9 - 6.1".
    QCOMPARE(shown.exams.at(0).at(0),
             QStringLiteral("GLUCOSE  GLU|7.9|%1|mmol/L|3.9 - 6.1").arg(text));
    if (colour.isValid())
        QCOMPARE(shown.flagColours.at(0).at(0), colour);
}

void ResultViewerTest::admissionWithoutRequests() {
    // An unknown admission still opens the window: the number passed in is shown, the name stays
    // empty and the no-results label appears.
    viewer(QStringLiteral("999999999"))->Show_Results();
    QCOMPARE(shown.windows, 1);
    QVERIFY(shown.requests.isEmpty());
    QVERIFY(shown.noResultsShown);
    QCOMPARE(shown.labels.value("lblAdmNum"), QStringLiteral("999999999"));
    QCOMPARE(shown.labels.value("lblPatientName"), QString());
}

void ResultViewerTest::closes_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("Close") << false;
}

void ResultViewerTest::closes() {
    QFETCH(bool, byEscape);
    bool closed = false;
    // Captures locals by reference, which holds because the hook calls it only during
    // Show_Results() below.
    drive = [&](QWidget* window) {
        window->show();
        // A failed check here returns from the lambda only. closed then stays false, so the final
        // QVERIFY fails as well.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* close = window->findChild<QPushButton*>(QStringLiteral("cmdClose"));
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        if (byEscape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(close, Qt::LeftButton);
        // Read inside the hook, while the window object still exists.
        closed = !window->isVisible();
    };
    viewer(admission)->Show_Results();
    QVERIFY(closed);
}

void ResultViewerTest::failures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("results procedure missing") << "procedure"
                                               << "Lab_Get_PatientResults";
    QTest::newRow("a column missing") << "column"
                                      << "ReferenceRange";
    QTest::newRow("no connection") << "connection"
                                   << "no database connection";
}

void ResultViewerTest::failures() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    if (failure == "procedure") {
        connection->execute(QStringLiteral(
            "DELETE FROM Laboratory.lab_procedures WHERE name = 'Lab_Get_PatientResults'"));
        // Reconnects because the old connection may already have read the deleted definition.
        connection = folder->connect();
    } else if (failure == "column") {
        // Supplies the same columns as the SELECT in flags() except ReferenceRange.
        replaceResults(QStringLiteral("SELECT 'CS1' AS CSNumber, '' AS DateRequested, "
                                      "'' AS Section, '' AS ExamCode, '' AS ExamName, "
                                      "'' AS Result, '' AS Unit, '' AS Flag, '' AS ResultDate"));
    } else {
        // The provider registered in init() now returns a null pointer.
        connection.reset();
    }
    // The expected box is scripted before the viewer runs, as the message appears during
    // Show_Results().
    boxes->expect(message, lab::MsgResult::Ok, lab::applicationTitle());
    viewer(admission)->Show_Results(); // reported, not raised
    QVERIFY(boxes->verify());
    // The failure must be reported before any window opens, so the hook never ran.
    QCOMPARE(shown.windows, 0);
}

int main(int argc, char** argv) {
    // Widgets need a QApplication, so it is built before any test runs. The value of qExec()
    // becomes the exit code, and it is non-zero when a test fails.
    QApplication app(argc, argv);
    ResultViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultviewer.moc"
