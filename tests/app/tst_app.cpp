// The program's start-up and main window, with fake outside components that write every call
// they receive, in order, into one log; the database is a real temporary data folder.

#include "AppState.h"
#include "ComponentRegistry.h"
#include "Components.h"
#include "Connection.h"
#include "DbError.h"
#include "InhouseComponents.h"
#include "InhouseRegistration.h"
#include "MessageBox.h"
#include "Modal.h"
#include "Platform.h"
#include "ScriptedMessageBoxes.h"
#include "SingleInstance.h"
#include "TempDataFolder.h"
#include "frmInquiryMenu.h"
#include "frmPatientResultInquiry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using lab::frmInquiryMenu;
using Result = frmInquiryMenu::StartupResult;

namespace {

// Every call any fake receives, in order.
QStringList g_log;

// Reads the three settings at the moment of the call, so a log entry freezes what the caller had
// set by then. The pointer is dereferenced unchecked, which is why init() gives the script a
// connection before a test runs.
QString describe(const std::shared_ptr<lab::Connection>& c) {
    return QStringLiteral("db=%1 timeout=%2 cursor=%3")
        .arg(c->DefaultDatabase())
        .arg(c->CommandTimeout())
        .arg(c->CursorLocation());
}

// How the fake session behaves in a test.
struct SessionScript {
    // An empty optional stands for a Null answer from the session, which loginNotCompleted tests
    // beside a plain false.
    std::optional<bool> connected = true;
    std::shared_ptr<lab::Connection> connection;
    // A flag of its own rather than a null `connection`, because sqlconnection() describes
    // `connection` for the log before it decides what to return.
    bool handOutNoConnection = false;
    QString initial = QStringLiteral("JDC");
    std::function<void()> onShowMain;
    std::function<void(std::int32_t)> onHwnd;
    std::function<void()> onInitial;
};
// Global because the registry's factory creates the FakeSession, so a test has no object to
// configure. init() and cleanup() both replace it, which also drops callbacks that refer to a
// finished test's local variables.
SessionScript g_session;

// Called when a component is created, after the creation is logged.
std::function<void(const QString&)> g_onCreate;

// Holds no state: answers are looked up in g_session at the time of the call, so a test can change
// the script between two start-ups.
class FakeSession final : public lab::ISessionUser {
public:
    void setPasswordDeptCode(const QString& code) override {
        g_log << QStringLiteral("PasswordDeptCode %1").arg(code);
    }
    void sethwndParentForm(std::int32_t hwnd) override {
        // The handle's value is left out of the entry because it differs from run to run and
        // expectedLog() compares fixed text. Tests look at the value through onHwnd.
        g_log << QStringLiteral("hwndParentForm");
        if (g_session.onHwnd)
            g_session.onHwnd(hwnd);
    }
    void ShowMain() override {
        // Logged before the callback runs, so the entry is there even when the callback throws, as
        // in failures().
        g_log << QStringLiteral("ShowMain");
        if (g_session.onShowMain)
            g_session.onShowMain();
    }
    std::optional<bool> Connected() override {
        g_log << QStringLiteral("Connected");
        return g_session.connected;
    }
    std::shared_ptr<lab::Connection> sqlconnection() override {
        // The entry shows the state before the caller gets this connection, so a setting made on
        // the returned object first appears in the next read's entry.
        g_log << QStringLiteral("sqlconnection %1").arg(describe(g_session.connection));
        return g_session.handOutNoConnection ? nullptr : g_session.connection;
    }
    QString Initial() override {
        g_log << QStringLiteral("Initial");
        // Runs before the value is returned, so at this point the window cannot be showing the
        // initials yet.
        if (g_session.onInitial)
            g_session.onInitial();
        return g_session.initial;
    }
    QString EmployeeCode() override { return logged(QStringLiteral("EmployeeCode"), "E1"); }
    QString ServerName() override { return logged(QStringLiteral("ServerName"), "srv"); }
    QString UserId() override { return logged(QStringLiteral("UserId"), "JDC"); }
    QString serverpassword() override { return logged(QStringLiteral("serverpassword"), ""); }

private:
    // Logs the bare member name, without the value, so a test can ask whether a member was read by
    // looking for its name in g_log.
    static QString logged(const QString& member, const char* value) {
        g_log << member;
        return QString::fromLatin1(value);
    }
};

class FakePatientSearch final : public lab::IPatientSearch {
public:
    // The server name comes in by non-const reference; the fake leaves it alone, so the caller's
    // text is the same afterwards.
    void InitConnection(const QString& connectionString, QString& mtsServerName) override {
        g_log << QStringLiteral("InitConnection %1 | %2").arg(connectionString, mtsServerName);
    }
};

class FakeCodeSearch final : public lab::ICodeSearch {
public:
    void setMTS_Server(const QString& server) override {
        g_log << QStringLiteral("MTS_Server %1").arg(server);
    }
    void Initialize_Classes() override { g_log << QStringLiteral("Initialize_Classes"); }
    void setCompanyName(const QString& name) override {
        g_log << QStringLiteral("CompanyName %1").arg(name);
    }
    void setSearchMode(bool mode) override {
        g_log << QStringLiteral("SearchMode %1").arg(mode ? "true" : "false");
    }
    void setConnection(std::shared_ptr<lab::Connection> connection) override {
        // Compares the pointers, not the settings: a second connection to the same data folder
        // would be logged as "another".
        g_log << QStringLiteral("Connection %1")
                     .arg(connection == g_session.connection ? "session's" : "another");
    }
};

// Nothing to record beyond the "create" entry that registerFake() writes, so the interface is
// taken over without overrides.
class FakeLabExams final : public lab::ILabExams {};
class FakeSoverethMain final : public lab::ISoverethMain {};

// The factory runs long after this function has returned, so it keeps its own copy of progId.
// g_onCreate is looked up when the component is created, which lets a test set it after init() has
// registered the fakes.
template <typename T> void registerFake(const QString& progId) {
    lab::ComponentRegistry::instance().registerComponent(progId, [progId] {
        g_log << QStringLiteral("create %1").arg(progId);
        if (g_onCreate)
            g_onCreate(progId);
        return std::make_shared<T>();
    });
}

// The registry is one object for the whole process, so it is emptied first; otherwise a real
// component registered by realInhouseComponents could stay behind for a later test.
void registerFakes() {
    lab::ComponentRegistry::instance().clear();
    registerFake<FakeSession>(lab::progid::SessionUser);
    registerFake<FakePatientSearch>(lab::progid::PatientSearch);
    registerFake<FakeCodeSearch>(lab::progid::CodeSearch);
    registerFake<FakeLabExams>(lab::progid::LabExams);
    registerFake<FakeSoverethMain>(lab::progid::SoverethMain);
}

// A missing value is stored as SQL NULL, an empty string as an empty text; setHospitalRows() keeps
// the two apart.
struct HospitalRow {
    std::optional<QString> company, address, title, tin, mts;
};

// The start-up's expected log from the login to the end, for a given hospital row.
QStringList expectedLog(const QString& connectionString, const QString& company,
                        const QString& mts) {
    // Compared as a whole list, so an extra, missing or misplaced call fails the test. The four
    // connection reads trace three settings: the first sees db= / 30 / 2, the second the new
    // database, the third timeout 120, and the fourth cursor 3 as well. Address, title and tax
    // number do not appear because no component is handed them.
    return {
        QStringLiteral("create VARNOK_USER.clsCurrentUser"),
        QStringLiteral("PasswordDeptCode 3"),
        QStringLiteral("hwndParentForm"),
        QStringLiteral("ShowMain"),
        QStringLiteral("Connected"),
        // Each setting through its own read: each read sees the settings made before it.
        QStringLiteral("sqlconnection db= timeout=30 cursor=2"),
        QStringLiteral("sqlconnection db=LABORATORY timeout=30 cursor=2"),
        QStringLiteral("sqlconnection db=LABORATORY timeout=120 cursor=2"),
        QStringLiteral("sqlconnection db=LABORATORY timeout=120 cursor=3"),
        QStringLiteral("Initial"),
        QStringLiteral("create Pellomar.clsPatientSearch"),
        QStringLiteral("create Quiventa.clsCodeSearch"),
        QStringLiteral("create Rastolin.clslabexams"),
        QStringLiteral("create Sovereth.clsMain"),
        QStringLiteral("MTS_Server %1").arg(mts),
        QStringLiteral("Initialize_Classes"),
        QStringLiteral("CompanyName %1").arg(company),
        QStringLiteral("SearchMode true"),
        QStringLiteral("Connection session's"),
        QStringLiteral("InitConnection %1 | %2").arg(connectionString, mts),
    };
}

} // namespace

// Test data tables carry their columns through Qt's meta-type system, so these types must be
// declared to it. The macro specialises a Qt template and therefore stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(QList<HospitalRow>)

class tst_app : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The data folder and lock folder made here are shared by
    // the tests that follow, so a test that changes the database structure has to change it back.
    void initTestCase();
    // Runs before each test function, and again for each row of a data-driven one.
    void init();
    // Runs after a test even when a check in it has failed, so what must be undone in any case
    // belongs here.
    void cleanup();

    void startupOrder();
    void hwndParentFormIsTheHiddenMainWindow();
    void initialsShownBeforeHospitalInformation();
    // QTest pairs a test with its table through the name: the function ending in _data fills the
    // rows, and the one without the suffix runs once per row.
    void hospitalInformation_data();
    void hospitalInformation();
    void loginNotCompleted_data();
    void loginNotCompleted();
    void secondInstance();
    void lockReleasedWithTheWindow();
    void staleLockFromACrashedCopy();
    void missingComponent_data();
    void missingComponent();
    void failures_data();
    void failures();
    void realInhouseComponents();

    void windowLayout();
    void controlsStayOnResize();
    void menuTexts();
    void menuOpensInquiryWindow();
    void menuFailureKeepsProgramUsable();
    void exitProgramClosesWindow();

private:
    void setHospitalRows(const QList<HospitalRow>& rows);
    Result start(); // runs the start-up on m_window

    std::unique_ptr<labtest::TempDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_lockDir;
    // Made anew for each test. Destroying it gives back the instance lock, so a window that
    // outlived its test would make the next start-up report AlreadyRunning.
    std::unique_ptr<frmInquiryMenu> m_window;
};

void tst_app::initTestCase() {
    // Sends Qt's standard paths to test locations, so the run does not touch the settings and data
    // of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
    // The failure tests expect this same text with their error boxes, so the two must change
    // together.
    QApplication::setApplicationDisplayName(QStringLiteral("Laboratory Inquiry"));
    m_data = std::make_unique<labtest::TempDataFolder>();
    m_lockDir = std::make_unique<QTemporaryDir>();
    // A failed check in initTestCase stops the whole run, so no test goes on without a usable lock
    // folder.
    QVERIFY(m_lockDir->isValid());
    // A private folder keeps the lock apart from that of a copy of the program in use on the same
    // machine, which would otherwise turn start-ups here into AlreadyRunning.
    lab::SingleInstance::setLockFolder(m_lockDir->path());
}

void tst_app::init() {
    g_log.clear();
    g_onCreate = {};
    g_session = SessionScript{};
    // A fresh connection for each test, because start-up changes the database, timeout and cursor
    // of the one it gets. A reused one would already read LABORATORY / 120 / 3 where expectedLog()
    // begins with an empty database, 30 and 2.
    g_session.connection = lab::Connection::openEmbedded(m_data->path());
    lab::resetAppState();
    registerFakes();
    // The default hospital row. Tests that do not set rows of their own compare against this
    // company name and the server name MTS01.
    setHospitalRows(
        {{QStringLiteral("Orlenta General Hospital"), QStringLiteral("12 Rizal St"),
          QStringLiteral("OGH"), QStringLiteral("123-456-789"), QStringLiteral("MTS01")}});
    // Built but not started: tests call start() themselves, after they have adjusted the script,
    // the rows or the registry.
    m_window = std::make_unique<frmInquiryMenu>();
}

void tst_app::cleanup() {
    // Hooks and responders capture local variables of the finished test by reference, so they go
    // first, before the window's destruction could lead to a call into them.
    lab::Modal::setHook({});
    lab::MessageBoxService::setResponder({});
    m_window.reset();
    lab::resetAppState();
    g_session = SessionScript{};
    g_onCreate = {};
    lab::ComponentRegistry::instance().clear();
}

// Replaces the table's content with `rows`, in list order. It works through a connection of its
// own, so neither the session connection's settings nor g_log change. An empty list leaves an
// empty table.
void tst_app::setHospitalRows(const QList<HospitalRow>& rows) {
    auto c = m_data->connect();
    c->execute(QStringLiteral("DELETE FROM Patient_Data..tbHospitalInfo"));
    for (const HospitalRow& r : rows) {
        // Marks and values grow apart on purpose: NULL is written into the statement, and just the
        // present values are bound. A row with the address alone gives VALUES
        // (NULL,?,NULL,NULL,NULL) and one bound value.
        QStringList marks, values;
        // This order must match the column list of the INSERT below, since values are bound by
        // position.
        for (const auto& v : {r.company, r.address, r.title, r.tin, r.mts}) {
            marks << (v ? QStringLiteral("?") : QStringLiteral("NULL"));
            if (v)
                values << *v;
        }
        c->execute(QStringLiteral("INSERT INTO Patient_Data..tbHospitalInfo (Company, address1, "
                                  "Title, TinNo, mtsservername) VALUES (%1)")
                       .arg(marks.join(u',')),
                   values);
    }
}

Result tst_app::start() {
    return m_window->Startup();
}

// --- start-up ---------------------------------------------------------------------------------

void tst_app::startupOrder() {
    // No box is announced with expect(), so verify() also checks that start-up ran without a
    // message.
    labtest::ScriptedMessageBoxes boxes;
    QCOMPARE(start(), Result::Running);
    QVERIFY(boxes.verify());
    QCOMPARE(g_log,
             expectedLog(g_session.connection->ConnectionString(),
                         QStringLiteral("Orlenta General Hospital"), QStringLiteral("MTS01")));
    const lab::AppStateData& app = lab::AppState();
    QVERIFY(app.CurrentUser);
    // Compares pointers: the program must keep the very connection the session handed out, not
    // another one to the same database.
    QCOMPARE(app.LabConnection, g_session.connection);
    QVERIFY(app.CodeSearch);
    QCOMPARE(app.LabConnection->DefaultDatabase(), QStringLiteral("LABORATORY"));
    QCOMPARE(app.LabConnection->CommandTimeout(), 120);
    QCOMPARE(app.LabConnection->CursorLocation(), 3);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMaximized());
    QCOMPARE(m_window->statusPanelText(1), QStringLiteral("User's Initial :"));
    QCOMPARE(m_window->statusPanelText(2), QStringLiteral("JDC"));
    // Nothing read the session's other members at start-up.
    QVERIFY(!g_log.contains(QStringLiteral("EmployeeCode")));
    QVERIFY(!g_log.contains(QStringLiteral("serverpassword")));
}

void tst_app::hwndParentFormIsTheHiddenMainWindow() {
    // The checks sit inside a callback and would be skipped silently if it were never called; the
    // flag turns that into a failure.
    bool checked = false;
    g_session.onHwnd = [&](std::int32_t hwnd) {
        checked = true;
        // Inside a lambda, a failed check returns from the lambda alone. The failure is recorded,
        // yet start-up carries on.
        QVERIFY(hwnd != 0);
        QCOMPARE(lab::widgetForHandle(hwnd), static_cast<QWidget*>(m_window.get()));
        QVERIFY(!m_window->isVisible());
    };
    g_session.onShowMain = [&] { QVERIFY(!m_window->isVisible()); };
    QCOMPARE(start(), Result::Running);
    QVERIFY(checked);
}

void tst_app::initialsShownBeforeHospitalInformation() {
    // At the read of Initial the window is hidden and nothing of the hospital is known; at
    // the first in-house creation (after the hospital query) the window shows the initials.
    bool atInitial = false, atCreate = false;
    g_session.onInitial = [&] {
        atInitial = true;
        QVERIFY(!m_window->isVisible());
        QVERIFY(lab::AppState().HospitalCompany.isEmpty());
    };
    // Called for the session component too, which is created before the login while the window is
    // still hidden. The filter picks the patient search, the first component created after the
    // hospital query.
    g_onCreate = [&](const QString& progId) {
        if (progId != lab::progid::PatientSearch)
            return;
        atCreate = true;
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->statusPanelText(2), QStringLiteral("JDC"));
        QCOMPARE(lab::AppState().HospitalCompany, QStringLiteral("Orlenta General Hospital"));
    };
    QCOMPARE(start(), Result::Running);
    QVERIFY(atInitial && atCreate);
}

void tst_app::hospitalInformation_data() {
    QTest::addColumn<QList<HospitalRow>>("rows");
    QTest::addColumn<QStringList>("expected"); // company, address, title, tin, mts

    const auto s = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
    QTest::newRow("one row") << QList<HospitalRow>{{s("St. Luke"), s("Addr"), s("SLMC"), s("001"),
                                                    s("MTS9")}}
                             << QStringList{"St. Luke", "Addr", "SLMC", "001", "MTS9"};
    // NULL columns must arrive as empty texts, and the one present value must still land in its
    // own field.
    QTest::newRow("nulls") << QList<HospitalRow>{{std::nullopt, s("Addr"), std::nullopt,
                                                  std::nullopt, std::nullopt}}
                           << QStringList{"", "Addr", "", "", ""};
    QTest::newRow("two rows: the first counts")
        << QList<HospitalRow>{{s("First"), s("A1"), s("T1"), s("N1"), s("M1")},
                              {s("Second"), s("A2"), s("T2"), s("N2"), s("M2")}}
        << QStringList{"First", "A1", "T1", "N1", "M1"};
    // A hospital table without rows is no error: start-up goes on with five empty texts.
    QTest::newRow("empty") << QList<HospitalRow>{} << QStringList{"", "", "", "", ""};
}

void tst_app::hospitalInformation() {
    QFETCH(QList<HospitalRow>, rows);
    QFETCH(QStringList, expected);
    setHospitalRows(rows);
    labtest::ScriptedMessageBoxes boxes;
    QCOMPARE(start(), Result::Running);
    QVERIFY(boxes.verify());
    const lab::AppStateData& app = lab::AppState();
    // The extra parentheses keep the commas of the braced list from being taken as separators
    // between the macro's arguments.
    QCOMPARE((QStringList{app.HospitalCompany, app.HospitalAddress, app.HospitalTitle,
                          app.HospitalTinNo, app.MtsServerName}),
             expected);
    // The components receive the same texts, empty ones included.
    QCOMPARE(g_log,
             expectedLog(g_session.connection->ConnectionString(), expected.at(0), expected.at(4)));
}

void tst_app::loginNotCompleted_data() {
    QTest::addColumn<std::optional<bool>>("connected");
    QTest::newRow("false") << std::optional<bool>(false);
    // No answer about the login counts as not logged in, exactly like false.
    QTest::newRow("null") << std::optional<bool>();
}

void tst_app::loginNotCompleted() {
    QFETCH(std::optional<bool>, connected);
    g_session.connected = connected;
    labtest::ScriptedMessageBoxes boxes; // expects no box at all
    const Result r = start();
    QCOMPARE(r, Result::NotLoggedIn);
    // Giving up the login is a normal end for whoever started the program, so it gives 0, as a
    // second copy does; a failed start-up gives 1.
    QCOMPARE(frmInquiryMenu::exitCode(r), 0);
    QVERIFY(boxes.verify());
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!m_window->isVisible());
    // Being the last entry, this shows that start-up stopped before it read the connection or
    // created an in-house component.
    QCOMPARE(g_log.last(), QStringLiteral("Connected"));
    QVERIFY(!lab::AppState().LabConnection);
    QVERIFY(!lab::AppState().CodeSearch);
    // Giving up does not take the instance lock.
    g_session.connected = true;
    // m_window still exists here. Had its abandoned start-up taken the lock, this second window
    // would get AlreadyRunning instead of Running.
    frmInquiryMenu other;
    QCOMPARE(other.Startup(), Result::Running);
}

void tst_app::secondInstance() {
    QCOMPARE(start(), Result::Running);
    // Drops the first copy's calls, so the comparison below covers the second copy alone.
    g_log.clear();
    QList<lab::MessageRequest> boxes;
    // A responder of its own instead of ScriptedMessageBoxes, because the box has to appear in the
    // same log as the session calls; that is what proves it comes after the login.
    lab::MessageBoxService::setResponder([&](const lab::MessageRequest& r) {
        g_log << QStringLiteral("box %1").arg(r.text);
        boxes << r;
        return lab::MsgResult::Ok;
    });
    frmInquiryMenu second;
    const Result r = second.Startup();
    QCOMPARE(r, Result::AlreadyRunning);
    QCOMPARE(frmInquiryMenu::exitCode(r), 0);
    // The second copy asks for the login first, then says so.
    QCOMPARE(g_log, (QStringList{"create VARNOK_USER.clsCurrentUser", "PasswordDeptCode 3",
                                 "hwndParentForm", "ShowMain", "Connected",
                                 "box Program already loaded!"}));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("Laboratory Module"));
    QVERIFY(boxes[0].icon == lab::MsgIcon::Information);
    QVERIFY(boxes[0].buttons == lab::MsgButtons::Ok);
    QVERIFY(!second.isVisible());
    // The first copy is not affected.
    QVERIFY(m_window->isVisible());
}

void tst_app::lockReleasedWithTheWindow() {
    QCOMPARE(start(), Result::Running);
    // The new window is built first and the old one destroyed by the assignment. The lock is thus
    // free by the time start() runs on the new window.
    m_window = std::make_unique<frmInquiryMenu>(); // the first copy has ended
    labtest::ScriptedMessageBoxes boxes;
    QCOMPARE(start(), Result::Running);
    QVERIFY(boxes.verify());
}

void tst_app::staleLockFromACrashedCopy() {
    // A copy that crashed leaves its lock file behind, naming a process that no longer runs.
    QProcess gone;
    qint64 pid = 0;
    // The process number has to be taken while the process runs, since QProcess reports 0 once it
    // has ended.
    connect(&gone, &QProcess::started, [&] { pid = gone.processId(); });
    gone.start(QStringLiteral("true"), {});
    // Waiting for the end makes the number that of a process that is gone, which is what the lock
    // file has to name.
    QVERIFY(gone.waitForFinished(5000));
    QVERIFY(pid > 0);
    QFile lock(lab::SingleInstance::lockFilePath());
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three lines: process number, application name, host name. The host is this machine, because
    // a process number can be checked only where it was given out.
    lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
               '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    // Closing writes the buffered text out, so start-up finds the complete file.
    lock.close();

    labtest::ScriptedMessageBoxes boxes;
    QCOMPARE(start(), Result::Running);
    QVERIFY(boxes.verify());
}

void tst_app::missingComponent_data() {
    QTest::addColumn<QString>("progId");
    // Tells how far start-up gets. Without the session component it fails before the window is
    // shown; the other four are created after the login, when the window is already up.
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("session") << lab::progid::SessionUser << false;
    QTest::newRow("patient search") << lab::progid::PatientSearch << true;
    QTest::newRow("code search") << lab::progid::CodeSearch << true;
    QTest::newRow("lab exams") << lab::progid::LabExams << true;
    QTest::newRow("Sovereth") << lab::progid::SoverethMain << true;
}

void tst_app::missingComponent() {
    QFETCH(QString, progId);
    QFETCH(bool, windowShown);
    // Removed after init() has registered the full set, so exactly one component is missing. The
    // next row's init() registers it again.
    lab::ComponentRegistry::instance().unregisterComponent(progId);
    labtest::ScriptedMessageBoxes boxes;
    boxes.expect(QStringLiteral("%1 is not installed.").arg(progId), lab::MsgResult::Ok,
                 QStringLiteral("Laboratory Inquiry"));
    const Result r = start();
    QCOMPARE(r, Result::Failed);
    QVERIFY(frmInquiryMenu::exitCode(r) != 0);
    QVERIFY(boxes.verify());
    QVERIFY(boxes.last().icon == lab::MsgIcon::Critical);
    // A failure after the login leaves the window visible; Startup() reports Failed and does not
    // hide it.
    QCOMPARE(m_window->isVisible(), windowShown);
}

void tst_app::failures_data() {
    QTest::addColumn<QString>("what");
    // A part of the message is enough: the "db" row expects "unable to open database" while the
    // text thrown ends in "database file". For the hospital query, just the table name is pinned
    // down, as the rest is the database's own wording.
    QTest::addColumn<QString>("expected");
    QTest::newRow("session settings") << "settings"
                                      << "Session settings x.ini: path is missing";
    QTest::newRow("database in the login") << "db"
                                           << "unable to open database";
    QTest::newRow("other exception") << "std"
                                     << "bad thing";
    QTest::newRow("no connection handed out") << "noconnection"
                                              << "handed out no database connection";
    QTest::newRow("hospital query") << "query"
                                    << "tbHospitalInfo";
}

void tst_app::failures() {
    QFETCH(QString, what);
    QFETCH(QString, expected);
    if (what == u"settings")
        g_session.onShowMain = [] {
            // The three throwing cases use three exception types (ComponentError, DbError and a
            // plain std::runtime_error), and each has to end in a critical box and Failed rather
            // than leave Startup().
            throw lab::ComponentError(QStringLiteral("Session settings x.ini: path is missing"));
        };
    else if (what == u"db")
        g_session.onShowMain = [] {
            throw lab::DbError(QStringLiteral("unable to open database file"));
        };
    else if (what == u"std")
        g_session.onShowMain = [] { throw std::runtime_error("bad thing"); };
    else if (what == u"noconnection")
        g_session.handOutNoConnection = true;
    else if (what == u"query")
        m_data->connect()->execute(
            QStringLiteral("ALTER TABLE Patient_Data..tbHospitalInfo RENAME TO tbHospitalOld"));

    labtest::ScriptedMessageBoxes boxes;
    boxes.expect(expected, lab::MsgResult::Ok, QStringLiteral("Laboratory Inquiry"));
    const Result r = start();
    // Renamed back before the checks, because a failing check leaves the function at once. The
    // data folder is shared, and the next init() would then find no tbHospitalInfo to delete from.
    if (what == u"query")
        m_data->connect()->execute(
            QStringLiteral("ALTER TABLE Patient_Data..tbHospitalOld RENAME TO tbHospitalInfo"));
    QCOMPARE(r, Result::Failed);
    QCOMPARE(frmInquiryMenu::exitCode(r), 1);
    QVERIFY(boxes.verify());
    QVERIFY(boxes.last().icon == lab::MsgIcon::Critical);
}

void tst_app::realInhouseComponents() {
    // The real in-house components keep what start-up gives them.
    lab::registerInhouseComponents(lab::ComponentRegistry::instance());
    std::shared_ptr<lab::inhouse::clsPatientSearch> patientSearch;
    // Registers the same real class once more, through a factory that also keeps a pointer to the
    // object, so that the test can look at it after start-up.
    lab::ComponentRegistry::instance().registerComponent(lab::progid::PatientSearch, [&] {
        patientSearch = std::make_shared<lab::inhouse::clsPatientSearch>();
        return patientSearch;
    });
    QCOMPARE(start(), Result::Running);

    QVERIFY(patientSearch);
    QVERIFY(patientSearch->isInitialised());
    QCOMPARE(patientSearch->connectionString(), g_session.connection->ConnectionString());
    QCOMPARE(patientSearch->serverName(), QStringLiteral("MTS01"));
    // AppState holds the interface; the cast gives null if start-up had received a fake or some
    // other implementation.
    auto code = std::dynamic_pointer_cast<lab::inhouse::clsCodeSearch>(lab::AppState().CodeSearch);
    QVERIFY(code);
    QCOMPARE(code->MTS_Server(), QStringLiteral("MTS01"));
    QVERIFY(code->classesInitialised());
    QCOMPARE(code->CompanyName(), QStringLiteral("Orlenta General Hospital"));
    QVERIFY(code->SearchMode());
    QCOMPARE(code->connection(), g_session.connection);
    // The connection string handed on carries no password.
    QVERIFY(
        !patientSearch->connectionString().contains(QStringLiteral("PWD"), Qt::CaseInsensitive));
}

// --- the main window --------------------------------------------------------------------------

void tst_app::windowLayout() {
    QCOMPARE(start(), Result::Running);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Orlenta System"));
    QCOMPARE(m_window->objectName(), QStringLiteral("frmInquiryMenu"));
    QCOMPARE(m_window->palette().color(QPalette::Window), QColor(78, 137, 190));

    auto* image = m_window->findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(188, 188));
    // Picture and label have the same size, so the picture is neither scaled nor cut off.
    QCOMPARE(image->pixmap().size(), QSize(188, 188));
    // A drawn picture, not an empty one.
    const QImage picture = image->pixmap().toImage();
    // (94, 94) is the middle of the 188 by 188 picture; a pixmap left transparent would have alpha
    // 0 there.
    QVERIFY(picture.pixelColor(94, 94).alpha() > 0);

    auto* banner = m_window->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(banner);
    QCOMPARE(banner->text(), QStringLiteral("Orlenta System"));
    QCOMPARE(banner->palette().color(QPalette::WindowText), QColor(255, 255, 192));
    QCOMPARE(banner->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(banner->font().pointSizeF(), 21.75);
    // font() repeats the family that was asked for, while QFontInfo describes the font really
    // used. This check therefore also holds a substitute to fixed pitch on a machine without
    // Courier New.
    QVERIFY(QFontInfo(banner->font()).fixedPitch());
    // bottom() is the last row inside the picture (y + height - 1), so a banner starting on the
    // very next row passes.
    QVERIFY(banner->y() > image->geometry().bottom()); // below the picture
    QVERIFY(image->x() < m_window->width() / 2 && image->y() < m_window->height() / 2);
    // The banner fits its label.
    QVERIFY(banner->fontMetrics().horizontalAdvance(banner->text()) <= banner->width());

    auto* bar = m_window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    QVERIFY(bar);
    // The bar found by name must be the window's own status bar, not a second one placed among the
    // controls.
    QCOMPARE(m_window->statusBar(), bar);
    auto* p1 = bar->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"));
    auto* p2 = bar->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel2"));
    QVERIFY(p1 && p2);
    QCOMPARE(p1->text(), QStringLiteral("User's Initial :"));
    QCOMPARE(p2->text(), QStringLiteral("JDC"));
    QVERIFY(p1->x() < p2->x());
}

void tst_app::controlsStayOnResize() {
    QCOMPARE(start(), Result::Running);
    auto* image = m_window->findChild<QLabel*>(QStringLiteral("Image1"));
    auto* banner = m_window->findChild<QLabel*>(QStringLiteral("Label1"));
    // Copies taken before the first change of size, while the window is maximised as start-up left
    // it.
    const QRect imageAt = image->geometry(), bannerAt = banner->geometry();
    // Leaves the maximised state first, so that the size set next takes effect.
    m_window->showNormal();
    m_window->resize(500, 400);
    // Lets pending resize and layout events run; without this the positions could be compared
    // before anything had a chance to move them.
    QApplication::processEvents();
    QCOMPARE(image->geometry(), imageAt);
    QCOMPARE(banner->geometry(), bannerAt);
    m_window->showMaximized();
    QApplication::processEvents();
    QCOMPARE(image->geometry(), imageAt);
    QCOMPARE(banner->geometry(), bannerAt);
}

// Runs without start(): the menu is there as soon as the window is constructed.
void tst_app::menuTexts() {
    QList<QMenu*> menus;
    for (QAction* a : m_window->menuBar()->actions())
        if (a->menu())
            menus << a->menu();
    QCOMPARE(menus.size(), 1);
    QMenu* file = menus.first();
    QCOMPARE(file->objectName(), QStringLiteral("mnuFile"));
    QCOMPARE(file->title(), QStringLiteral("&Result Inquiry"));
    QStringList names, texts;
    for (QAction* a : file->actions()) {
        // Separators are skipped, so their places are not checked, just the order of the real
        // entries.
        if (a->isSeparator())
            continue;
        names << a->objectName();
        texts << a->text();
    }
    QCOMPARE(names, (QStringList{"mnuInquiry", "mnuLogbook", "mnuCrossmatch", "mnuExit"}));
    // The & marks the letter that works as keyboard shortcut in the menu, so a moved & fails here
    // as well.
    QCOMPARE(texts, (QStringList{"&Laboratory Result Inquiry", "Laboratory Log&book",
                                 "&Crossmatch Logbook", "E&xit Program"}));
}

void tst_app::menuOpensInquiryWindow() {
    QCOMPARE(start(), Result::Running);
    QStringList opened;
    // Stands in for showing the window modally: it notes what would have opened and returns at
    // once, so the test does not wait for someone to close a window.
    lab::Modal::setHook([&](QWidget* w) {
        // Any window of another kind is noted by its object name, so a menu entry that opens the
        // wrong one shows up in the comparison.
        if (auto* inquiry = qobject_cast<lab::frmPatientResultInquiry*>(w))
            opened << QStringLiteral("inquiry '%1'").arg(inquiry->searchType());
        else
            opened << w->objectName();
        return 0;
    });
    labtest::ScriptedMessageBoxes boxes;
    const auto trigger = [&](const char* name) {
        // The result of findChild is used unchecked, so these names have to stay those that
        // menuTexts() pins down.
        m_window->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    };
    trigger("mnuInquiry");
    trigger("mnuInquiry"); // the same window, the default mode again
    trigger("mnuLogbook");
    trigger("mnuCrossmatch");
    QVERIFY(boxes.verify());
    QCOMPARE(opened, (QStringList{"inquiry ''", "inquiry ''", "inquiry 'A'", "inquiry 'B'"}));
    QVERIFY(m_window->isVisible());
}

void tst_app::menuFailureKeepsProgramUsable() {
    QCOMPARE(start(), Result::Running);
    int calls = 0;
    lab::Modal::setHook([&](QWidget*) -> int {
        // The first opening fails as if the database had dropped out and later ones succeed, which
        // lets one hook serve both halves of the test.
        if (++calls == 1)
            throw lab::DbError(QStringLiteral("[FreeTDS] connection lost"));
        return 0;
    });
    labtest::ScriptedMessageBoxes boxes;
    boxes.expect(QStringLiteral("connection lost"), lab::MsgResult::Ok,
                 QStringLiteral("Laboratory Inquiry"));
    QAction* inquiry = m_window->findChild<QAction*>(QStringLiteral("mnuInquiry"));
    inquiry->trigger();
    QVERIFY(boxes.verify());
    QVERIFY(boxes.last().icon == lab::MsgIcon::Critical);
    QVERIFY(m_window->isVisible());
    inquiry->trigger(); // and it opens again
    // The second trigger has reached the hook, so the failure left neither the menu entry nor the
    // window behind it blocked.
    QCOMPARE(calls, 2);
}

void tst_app::exitProgramClosesWindow() {
    QCOMPARE(start(), Result::Running);
    // Checked beforehand, so that the hidden window below can be put down to the menu entry.
    QVERIFY(m_window->isVisible());
    m_window->findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    QVERIFY(!m_window->isVisible());
}

// Creates the QApplication before the test object, which init() needs in order to build windows.
// The .moc file is included because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(tst_app)
#include "tst_app.moc"
