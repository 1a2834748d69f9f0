// The session component VARNOK_USER.clsCurrentUser over a real embedded database: its
// settings file, its login dialog (driven through the modal hook as a user would type), the
// password check against tbUsers and what a login hands out.

#include "ComponentRegistry.h"
#include "Components.h"
#include "Connection.h"
#include "DbError.h"
#include "Installation.h"
#include "Modal.h"
#include "Platform.h"
#include "SessionRegistration.h"
#include "SessionSettings.h"
#include "TempDataFolder.h"
#include "clsCurrentUser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sodium.h>

using lab::session::clsCurrentUser;
using lab::session::SessionSettings;

namespace {

// The password holds a space, ';', '=' and '}', characters that mean something in a connection
// string, and lower-case letters, so that toUpper() really changes it. The user id is all upper
// case, so toLower() changes it too.
const QString kUser = QStringLiteral("JDELACRUZ");
const QString kPassword = QStringLiteral("c0rrect horse;PWD=x}");

// What one showing of the login dialog should do: a list of attempts, then either a
// successful last attempt or giving up.
struct Attempt {
    QString userId;
    QString password;
};

// Gives null when the dialog has no line edit of that object name, so the name is part of what the
// dialog must keep.
QLineEdit* edit(QWidget* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// A missing label and a label without text both come back as an empty string.
QString message(QWidget* dialog) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblMessage"));
    return label ? label->text() : QString();
}

// Types one attempt as a user would: user id, Tab, password, Enter.
void typeAttempt(QWidget* dialog, const Attempt& a) {
    // The checks in here only return from this helper. The calling test goes on, so a caller that
    // must stop has to ask QTest::currentTestFailed(), as runLogin() does.
    QLineEdit* user = edit(dialog, "txtUserId");
    QLineEdit* password = edit(dialog, "txtPassword");
    QVERIFY(user && password);
    // The user id box is emptied first, so whatever an earlier attempt left there does not run
    // into the new id.
    user->clear();
    user->setFocus();
    QTest::keyClicks(user, a.userId);
    QTest::keyClick(user, Qt::Key_Tab);
    // Checks the tab order as well: one Tab from the user id must land on the password box.
    QCOMPARE(dialog->focusWidget(), password);
    QTest::keyClicks(password, a.password);
    // QTest delivers the key before it returns, so callers look at the dialog's visibility and
    // message straight after this call.
    QTest::keyClick(password, Qt::Key_Return);
}

} // namespace

// Qt Test runs initTestCase() once and init() and cleanup() around each test and each data row.
// The database folder is shared by the whole run, while the settings file, its folder and the
// owner window are new each time. A login test makes a session with createSession(), installs a
// modal hook that plays the user, and calls ShowMain(), which runs the hook while it shows the
// dialog.
class tst_session : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settings_data();
    void settings();
    void settingsErrors_data();
    void settingsErrors();
    void odbcConnectionString_data();
    void odbcConnectionString();

    void dialogLooksAndBehaves();
    void login_data();
    void login();
    void retryAfterFailure();
    void giveUp_data();
    void giveUp();
    void pauseAfterFiveFailures();
    void passwordStoredOnlyAsHash();
    void showMainReportsSettingsErrors();
    void showMainReportsUnusableDataFolder();
    void databaseFailureDuringLogin();
    void sqlServerLoginThatCannotConnect();

private:
    void writeSettings(const QString& text);
    void addUser(const QString& userId, const QString& password, const QString& dept,
                 const QString& initials, const QString& employeeCode);
    std::shared_ptr<lab::ISessionUser> createSession();
    // Runs ShowMain with the given attempts; the last attempt is expected to close the
    // dialog when `giveUpAfter` is false, otherwise Esc is pressed after them.
    QStringList runLogin(lab::ISessionUser& session, const QList<Attempt>& attempts,
                         bool giveUpAfter);

    // Shared by the tests, which only read it after initTestCase(). A test that has to damage a
    // database makes a folder of its own, as databaseFailureDuringLogin() does.
    std::unique_ptr<labtest::TempDataFolder> m_data;
    // Holds session.ini for one test. It must exist before writeSettings() is called.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned by this class without a parent: created in init(), deleted in cleanup().
    QWidget* m_owner = nullptr;
};

void tst_session::initTestCase() {
    // Sends the QStandardPaths locations to test folders, so the run stays away from the user's
    // real files.
    QStandardPaths::setTestModeEnabled(true);
    // sodium_init() gives 0 the first time, 1 when the library is already initialised and -1 on
    // failure, so both 0 and 1 are accepted.
    QVERIFY(sodium_init() >= 0);
    // One data folder for the suite: building it from the schema is the slow part.
    m_data = std::make_unique<labtest::TempDataFolder>();
    // Department 3 is the one createSession() asks for, so this user can log in. The next user is
    // in department 7 and is there to be turned away with a correct password.
    addUser(kUser, kPassword, QStringLiteral("3"), QStringLiteral("JDC"), QStringLiteral("E1234"));
    addUser(QStringLiteral("NURSE"), QStringLiteral("ward-pass"), QStringLiteral("7"),
            QStringLiteral("NR"), QStringLiteral("E0007"));
    // Must come before the first createSession(), which asks the registry for the session by its
    // program id.
    lab::registerSessionComponent(lab::ComponentRegistry::instance());
}

void tst_session::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The default settings for a test point at the shared database. Tests that need others call
    // writeSettings() again, which replaces this file.
    writeSettings(QStringLiteral("[database]\nbackend=sqlite\npath=%1\n").arg(m_data->path()));
    // The pause is set through a static method and so is not tied to one session. Setting it here
    // keeps the 400 ms of pauseAfterFiveFailures() from reaching the tests that run after it.
    clsCurrentUser::setLoginPause(std::chrono::milliseconds(5000));
    m_owner = new QWidget;
    m_owner->setObjectName(QStringLiteral("owner"));
    // The owner is never shown, so winId() is what forces a native window into being.
    // createSession() hands that window's handle to the session.
    m_owner->winId();
}

void tst_session::cleanup() {
    // Hooks capture local variables of the test by reference. A test that fails or throws leaves
    // early with its hook still installed, so it is removed here before anything else can call it.
    lab::Modal::setHook({});
    delete m_owner;
    m_owner = nullptr;
    // The variable names a file inside m_dir, so it goes together with that folder.
    qunsetenv("LAB_SESSION_CONFIG");
    m_dir.reset();
}

// Writes session.ini in the test's own folder and points LAB_SESSION_CONFIG at it. Calling it
// again within a test truncates the same file, so the last text wins.
void tst_session::writeSettings(const QString& text) {
    const QString file = m_dir->filePath(QStringLiteral("session.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    // Closing flushes the text to disk, which has to happen before the settings are loaded by file
    // name.
    f.close();
    qputenv("LAB_SESSION_CONFIG", file.toUtf8());
}

void tst_session::addUser(const QString& userId, const QString& password, const QString& dept,
                          const QString& initials, const QString& employeeCode) {
    lab::admin::addUser(m_data->path(),
                        {userId, QStringLiteral("Test ") + userId, initials, employeeCode, dept},
                        password);
    auto c = m_data->connect();
    // The row is written by hand only if the call above left none, so a library that does store
    // the user does not lead to a second row.
    if (c->query(QStringLiteral("SELECT 1 FROM Laboratory..tbUsers WHERE UserID = ?"), {userId})
            .RecordCount() > 0)
        return;
    // The administration library does not store users yet: write the row as it would.
    char hash[crypto_pwhash_STRBYTES];
    // The hash is taken over the UTF-8 bytes, and the length passed on is the byte count, not the
    // number of characters.
    const QByteArray secret = password.toUtf8();
    // The minimum limits keep hashing quick for the tests. The resulting string carries its own
    // salt and limits, so it can be verified without knowing which ones were used here. A non-zero
    // result means that hashing failed, for example for lack of memory.
    QVERIFY(crypto_pwhash_str(hash, secret.constData(), secret.size(), crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN) == 0);
    c->execute(QStringLiteral("INSERT INTO Laboratory..tbUsers (UserID, FullName, Initials, "
                              "EmployeeCode, DeptCode, PasswordHash) VALUES (?, ?, ?, ?, ?, ?)"),
               {userId, QStringLiteral("Test ") + userId, initials, employeeCode, dept,
                QString::fromLatin1(hash)});
}

// Returns a session that is ready for ShowMain(): it accepts department 3 and has m_owner as its
// parent form. It is made through the registry and used through ISessionUser, as a client of the
// component would.
std::shared_ptr<lab::ISessionUser> tst_session::createSession() {
    auto s =
        lab::ComponentRegistry::instance().createAs<lab::ISessionUser>(lab::progid::SessionUser);
    s->setPasswordDeptCode(QStringLiteral("3"));
    s->sethwndParentForm(lab::nativeHandle(m_owner));
    return s;
}

// Returns the message shown after each failed attempt, so an empty list means that the first
// attempt logged in. Anything out of order adds an entry in angle brackets, which makes the
// caller's comparison fail. Four attempts of which the last succeeds give three messages.
QStringList tst_session::runLogin(lab::ISessionUser& session, const QList<Attempt>& attempts,
                                  bool giveUpAfter) {
    QStringList messages;
    int shown = 0;
    // The hook stands in for the dialog's modal loop: it runs inside ShowMain(), and what it
    // returns is the dialog's result. 0 is QDialog::Rejected.
    lab::Modal::setHook([&](QWidget* w) {
        ++shown;
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return 0;
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            return 0;
        for (const Attempt& a : attempts) {
            // A successful attempt closes the dialog, and what remains of the list is then not
            // typed.
            if (!dialog->isVisible())
                break;
            typeAttempt(dialog, a);
            // A failed check in typeAttempt() only ended that helper, so the hook has to stop by
            // itself here.
            if (QTest::currentTestFailed())
                return 0;
            // Still visible means that the attempt was refused. A dialog that has closed leaves no
            // message to collect.
            if (dialog->isVisible()) {
                messages << message(dialog);
                // The password box is emptied after every attempt.
                if (!edit(dialog, "txtPassword")->text().isEmpty())
                    messages << QStringLiteral("<password box not cleared>");
            }
        }
        // Callers may pass true for an attempt that is expected to succeed, as login() does: Esc
        // is sent only while the dialog is still open.
        if (giveUpAfter && dialog->isVisible())
            QTest::keyClick(dialog, Qt::Key_Escape);
        return dialog->result();
    });
    session.ShowMain();
    lab::Modal::setHook({});
    // All attempts belong to one showing. A ShowMain() that never opened the dialog would
    // otherwise look like a login without messages; here it yields "<dialog shown 0 times>".
    if (shown != 1)
        messages << QStringLiteral("<dialog shown %1 times>").arg(shown);
    return messages;
}

// --- settings ---------------------------------------------------------------------------------

void tst_session::settings_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("path"); // relative to the settings folder
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");

    const int sqlite = int(SessionSettings::Backend::Sqlite);
    const int sqlserver = int(SessionSettings::Backend::SqlServer);
    // Only the path is given, so the other columns hold the defaults: sqlite, FreeTDS, no server,
    // port 1433 and LABORATORY.
    QTest::newRow("sqlite by default") << "[database]\npath=data\n"
                                       << sqlite << "data"
                                       << "FreeTDS"
                                       << "" << 1433 << "LABORATORY";
    // INI readers such as QSettings split an unquoted value at its commas, so the path must come
    // back whole. The mixed-case "SQLite" also shows that the backend name ignores case.
    QTest::newRow("sqlite, path with a comma") << "[database]\nbackend=SQLite\npath=lab, main\n"
                                               << sqlite << "lab, main"
                                               << "FreeTDS"
                                               << "" << 1433 << "LABORATORY";
    QTest::newRow("sqlserver defaults") << "[database]\nbackend=sqlserver\nserver=db01\n"
                                        << sqlserver << ""
                                        << "FreeTDS"
                                        << "db01" << 1433 << "LABORATORY";
    QTest::newRow("sqlserver, every key")
        << "[database]\nbackend=sqlserver\ndriver=ODBC Driver 18 for SQL Server\n"
           "server=10.0.0.5\nport=14330\ndatabase=LabTest\n"
        << sqlserver << ""
        << "ODBC Driver 18 for SQL Server"
        << "10.0.0.5" << 14330 << "LabTest";
}

void tst_session::settings() {
    QFETCH(QString, ini);
    QFETCH(int, backend);
    QFETCH(QString, path);
    QFETCH(QString, driver);
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, database);
    writeSettings(ini);
    const SessionSettings s = SessionSettings::load();
    QCOMPARE(s.file, m_dir->filePath(QStringLiteral("session.ini")));
    QCOMPARE(int(s.backend), backend);
    // A relative path counts from the folder of the settings file, not from the working directory:
    // "data" becomes the folder data beside session.ini. The sqlserver rows have no path, and none
    // is checked for them.
    if (!path.isEmpty())
        QCOMPARE(s.path, QDir::cleanPath(m_dir->filePath(path)));
    QCOMPARE(s.driver, driver);
    QCOMPARE(s.server, server);
    QCOMPARE(s.port, port);
    QCOMPARE(s.database, database);
}

void tst_session::settingsErrors_data() {
    QTest::addColumn<QString>("ini"); // empty: no settings file at all
    QTest::addColumn<QString>("expected");

    // The null string stands for a missing file. An empty but non-null text would be written out
    // as an empty file instead.
    QTest::newRow("no file") << QString() << "does not exist";
    QTest::newRow("unknown backend") << "[database]\nbackend=oracle\npath=x\n"
                                     << "backend=oracle";
    QTest::newRow("sqlite without path") << "[database]\nbackend=sqlite\n"
                                         << "path";
    QTest::newRow("sqlite with empty path") << "[database]\npath=\n"
                                            << "path";
    QTest::newRow("sqlserver without server") << "[database]\nbackend=sqlserver\nport=1433\n"
                                              << "server";
    QTest::newRow("port not a number") << "[database]\nbackend=sqlserver\nserver=db01\nport=14x3\n"
                                       << "port=14x3";
    // Together with the 65536 row this marks the limits: valid ports run from 1 to 65535, and the
    // first value outside at either end is refused.
    QTest::newRow("port zero") << "[database]\nbackend=sqlserver\nserver=db01\nport=0\n"
                               << "port=0";
    QTest::newRow("port too big") << "[database]\nbackend=sqlserver\nserver=db01\nport=65536\n"
                                  << "port=65536";
}

void tst_session::settingsErrors() {
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    if (ini.isNull())
        qputenv("LAB_SESSION_CONFIG", m_dir->filePath(QStringLiteral("missing.ini")).toUtf8());
    else
        writeSettings(ini);
    // Read back from the environment, so both branches above are held to the very path that the
    // loader was given.
    const QString file = qEnvironmentVariable("LAB_SESSION_CONFIG");
    try {
        SessionSettings::load();
        // Reached only when load() did not throw. Another exception type is not caught below and
        // fails the test as well.
        QFAIL("the settings were accepted");
    } catch (const lab::ComponentError& e) {
        // The description must name both the settings file and the key at fault, so that whoever
        // reads it knows where to correct it.
        QVERIFY2(e.description().contains(file), qPrintable(e.description()));
        QVERIFY2(e.description().contains(expected), qPrintable(e.description()));
    }
}

void tst_session::odbcConnectionString_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "labuser"
                           << "secret"
                           << "DRIVER={FreeTDS};SERVER={db01};PORT=1433;DATABASE={LABORATORY};"
                              "UID={labuser};PWD={secret};TDS_Version=7.4";
    // A password cannot end its value and add keys of its own.
    QTest::newRow("semicolon and key") << "labuser"
                                       << "x;UID=sa;PWD=y"
                                       << "DRIVER={FreeTDS};SERVER={db01};PORT=1433;"
                                          "DATABASE={LABORATORY};UID={labuser};"
                                          "PWD={x;UID=sa;PWD=y};TDS_Version=7.4";
    // Inside braces a '}' is written twice. The two in "p}}" therefore become four, and the single
    // '}' after "yes" closes the value, so Trusted_Connection stays part of the password. In the
    // same way "a}b" becomes {a}}b}.
    QTest::newRow("closing brace") << "a}b"
                                   << "p}};Trusted_Connection=yes"
                                   << "DRIVER={FreeTDS};SERVER={db01};PORT=1433;"
                                      "DATABASE={LABORATORY};UID={a}}b};"
                                      "PWD={p}}}};Trusted_Connection=yes};TDS_Version=7.4";
}

void tst_session::odbcConnectionString() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // Driver, port and database are left as constructed, so the expected strings also pin the
    // defaults FreeTDS, 1433 and LABORATORY.
    SessionSettings s;
    s.backend = SessionSettings::Backend::SqlServer;
    s.server = QStringLiteral("db01");
    QCOMPARE(lab::session::odbcConnectionString(s, user, password), expected);
}

// --- the login dialog -------------------------------------------------------------------------

void tst_session::dialogLooksAndBehaves() {
    auto session = createSession();
    bool checked = false;
    lab::Modal::setHook([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return 0;
        // Proves at the end that the hook got a dialog. Without it, a ShowMain() that showed
        // nothing would skip these checks unnoticed.
        checked = true;
        // The check macros leave with a plain return, which does not fit a hook that returns an
        // int. In this inner lambda a failed check ends only the checks, and the dialog is still
        // rejected below.
        [&] {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Login"));
            // The session was given only a native handle, so it must have found the Qt widget that
            // belongs to it.
            QCOMPARE(dialog->parentWidget(), m_owner);
            QLineEdit* user = edit(dialog, "txtUserId");
            QLineEdit* password = edit(dialog, "txtPassword");
            QVERIFY(user && password);
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QCOMPARE(dialog->focusWidget(), user);
            QTest::keyClick(user, Qt::Key_Tab);
            QCOMPARE(dialog->focusWidget(), password);
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
            QVERIFY(ok && ok->isDefault());
            QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel")));
        }();
        dialog->reject();
        return dialog->result();
    });
    session->ShowMain();
    QVERIFY(checked);
    // Connected() is an optional: comparing with false also rules out the empty state.
    QCOMPARE(session->Connected(), std::optional<bool>(false));
}

void tst_session::login_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedMessage"); // empty: logged in

    const QString invalid = clsCurrentUser::invalidLoginMessage();
    QTest::newRow("right password") << kUser << kPassword << QString();
    // The user id ignores case while the password does not, as the row with the upper-case
    // password shows. login() then expects UserId() to give the stored spelling, not the typed
    // one.
    QTest::newRow("user id in another case") << kUser.toLower() << kPassword << QString();
    // This is the real password cut off at its semicolon, so a check that stopped reading there
    // would be caught.
    QTest::newRow("wrong password") << kUser << "c0rrect horse" << invalid;
    QTest::newRow("password in another case") << kUser << kPassword.toUpper() << invalid;
    QTest::newRow("empty password") << kUser << "" << invalid;
    // An unknown user gets the same text as a wrong password.
    QTest::newRow("unknown user") << "NOBODY" << kPassword << invalid;
    QTest::newRow("empty user id") << "" << kPassword << invalid;
    // Placed in the SQL text as it stands, this would turn the condition into one that holds for
    // every row. It has to count as nothing more than an unknown user id.
    QTest::newRow("injection in user id") << "x' OR '1'='1" << kPassword << invalid;
    QTest::newRow("wrong department") << "NURSE"
                                      << "ward-pass" << clsCurrentUser::wrongDepartmentMessage();
    // The department is told only to whoever knows the password.
    QTest::newRow("wrong department, wrong password") << "NURSE"
                                                      << "nope" << invalid;
}

void tst_session::login() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expectedMessage);
    auto session = createSession();
    const QStringList messages = runLogin(*session, {{user, password}}, true);
    if (expectedMessage.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QCOMPARE(session->Connected(), std::optional<bool>(true));
        const auto connection = session->sqlconnection();
        QVERIFY(connection);
        QCOMPARE(session->sqlconnection(), connection); // the same object at every read
        QCOMPARE(session->Initial(), QStringLiteral("JDC"));
        QCOMPARE(session->EmployeeCode(), QStringLiteral("E1234"));
        QCOMPARE(session->UserId(), kUser);
        // With the sqlite backend the server name is the path of the data folder, and there is no
        // server password to hand out.
        QCOMPARE(session->ServerName(), m_data->path());
        QCOMPARE(session->serverpassword(), QString());
        // The connection is open on the data folder.
        QCOMPARE(connection
                     ->query(QStringLiteral("SELECT Initials FROM Laboratory..tbUsers "
                                            "WHERE UserID = ?"),
                             {kUser})
                     .cell(0, 0),
                 QStringLiteral("JDC"));
    } else {
        // Exactly one entry: the refusal itself, with none of the extra entries by which
        // runLogin() reports a password box that was not cleared or a wrong number of showings.
        QCOMPARE(messages, QStringList{expectedMessage});
        QCOMPARE(session->Connected(), std::optional<bool>(false));
        QVERIFY(!session->sqlconnection());
        QCOMPARE(session->Initial(), QString());
        QCOMPARE(session->EmployeeCode(), QString());
    }
}

void tst_session::retryAfterFailure() {
    auto session = createSession();
    // Three refusals stay below the five that start the pause, so the fourth attempt can still be
    // typed. A wrong department counts here as a refusal that leaves the dialog open, like a wrong
    // password.
    const QStringList messages = runLogin(*session,
                                          {{QStringLiteral("NOBODY"), QStringLiteral("x")},
                                           {kUser, QStringLiteral("y")},
                                           {QStringLiteral("NURSE"), QStringLiteral("ward-pass")},
                                           {kUser, kPassword}},
                                          false);
    const QString invalid = clsCurrentUser::invalidLoginMessage();
    QCOMPARE(messages, (QStringList{invalid, invalid, clsCurrentUser::wrongDepartmentMessage()}));
    QCOMPARE(session->Connected(), std::optional<bool>(true));
    QCOMPARE(session->Initial(), QStringLiteral("JDC"));
}

void tst_session::giveUp_data() {
    QTest::addColumn<bool>("useButton");
    QTest::addColumn<bool>("afterFailure");
    QTest::newRow("Esc") << false << false;
    QTest::newRow("Cancel") << true << false;
    QTest::newRow("Esc after a failure") << false << true;
}

void tst_session::giveUp() {
    QFETCH(bool, useButton);
    QFETCH(bool, afterFailure);
    auto session = createSession();
    lab::Modal::setHook([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        dialog->show();
        // One refused attempt first, to show that giving up afterwards still ends without a
        // connection.
        if (afterFailure)
            typeAttempt(dialog, {kUser, QStringLiteral("wrong")});
        // Typed but not sent: giving up does not log in.
        edit(dialog, "txtUserId")->setText(kUser);
        edit(dialog, "txtPassword")->setText(kPassword);
        if (useButton)
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel")),
                              Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        return dialog->result();
    });
    session->ShowMain();
    QCOMPARE(session->Connected(), std::optional<bool>(false));
    QVERIFY(!session->sqlconnection());
    QCOMPARE(session->Initial(), QString());
}

void tst_session::pauseAfterFiveFailures() {
    // Short enough to wait for, yet long enough for the checks made while the input is disabled.
    // init() puts the longer value back before the next test.
    clsCurrentUser::setLoginPause(std::chrono::milliseconds(400));
    auto session = createSession();
    // Set on the last line of the inner checks, so it stays false when one of them ends early.
    bool reached = false;
    lab::Modal::setHook([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        dialog->show();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QLineEdit* user = edit(dialog, "txtUserId");
            QLineEdit* password = edit(dialog, "txtPassword");
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
            // Failures one to four must leave the input enabled. The attempt after the loop is the
            // fifth.
            for (int i = 0; i < 4; ++i) {
                typeAttempt(dialog, {kUser, QStringLiteral("wrong%1").arg(i)});
                QVERIFY(password->isEnabled());
            }
            typeAttempt(dialog, {kUser, QStringLiteral("wrong4")});
            // The fifth failure in a row: no input for a while.
            QVERIFY(!user->isEnabled());
            QVERIFY(!password->isEnabled());
            QVERIFY(!ok->isEnabled());
            // Only contained, not equal: the message may say more than the usual refusal during
            // the pause.
            QVERIFY(message(dialog).contains(clsCurrentUser::invalidLoginMessage()));
            // Enter during the pause, even with the right password, logs nobody in.
            password->setText(kPassword);
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            QCOMPARE(session->Connected(), std::optional<bool>(false));
            // The event loop keeps running; after the pause the user may try again.
            QTRY_VERIFY_WITH_TIMEOUT(password->isEnabled(), 5000);
            QVERIFY(user->isEnabled() && ok->isEnabled());
            QVERIFY(message(dialog).isEmpty());
            typeAttempt(dialog, {kUser, kPassword});
            QVERIFY(!dialog->isVisible());
            reached = true;
        }();
        // After a failed check the dialog may still be open; rejecting it lets ShowMain() come
        // back.
        if (dialog->isVisible())
            dialog->reject();
        return dialog->result();
    });
    session->ShowMain();
    QVERIFY(reached);
    QCOMPARE(session->Connected(), std::optional<bool>(true));
}

void tst_session::passwordStoredOnlyAsHash() {
    auto c = m_data->connect();
    lab::RecordSet rs =
        c->query(QStringLiteral("SELECT * FROM Laboratory..tbUsers WHERE UserID = ?"), {kUser});
    QCOMPARE(rs.RecordCount(), 1);
    const QString hash = rs.field(u"PasswordHash");
    // libsodium's password strings start with the name of the algorithm, so this tells a hash from
    // any other text in the column.
    QVERIFY2(hash.startsWith(QStringLiteral("$argon2")), qPrintable(hash));
    // Looks through all columns of the row, so a copy of the password in some other field would be
    // found too.
    for (int col = 0; col < rs.fieldCount(); ++col)
        QVERIFY(!rs.field(col).contains(kPassword));
    // The stored string must also belong to this password: crypto_pwhash_str_verify() gives 0 on a
    // match.
    QVERIFY(crypto_pwhash_str_verify(hash.toLatin1().constData(), kPassword.toUtf8().constData(),
                                     kPassword.toUtf8().size()) == 0);
}

void tst_session::showMainReportsSettingsErrors() {
    writeSettings(QStringLiteral("[database]\nbackend=mysql\n"));
    auto session = createSession();
    bool shown = false;
    // This hook only records that it was called. ShowMain() has to throw before it gets as far as
    // a dialog.
    lab::Modal::setHook([&](QWidget*) {
        shown = true;
        return 0;
    });
    try {
        session->ShowMain();
        QFAIL("ShowMain accepted the settings");
    } catch (const lab::ComponentError& e) {
        QVERIFY(e.description().contains(QStringLiteral("session.ini")));
        QVERIFY(e.description().contains(QStringLiteral("backend=mysql")));
    }
    QVERIFY(!shown); // nobody is asked for a password first
    QCOMPARE(session->Connected(), std::optional<bool>(false));
}

void tst_session::showMainReportsUnusableDataFolder() {
    // The name lies inside the fresh test folder and is never created, so it is certain to be
    // missing.
    const QString missing = m_dir->filePath(QStringLiteral("no-such-folder"));
    writeSettings(QStringLiteral("[database]\npath=%1\n").arg(missing));
    auto session = createSession();
    bool shown = false;
    lab::Modal::setHook([&](QWidget*) {
        shown = true;
        return 0;
    });
    try {
        session->ShowMain();
        QFAIL("ShowMain accepted a missing data folder");
    } catch (const lab::DbError& e) {
        // The settings themselves are well formed here, so the failure is a database error that
        // names the folder, not a settings error.
        QVERIFY2(e.description().contains(missing), qPrintable(e.description()));
    }
    QVERIFY(!shown);
    QCOMPARE(session->Connected(), std::optional<bool>(false));
}

void tst_session::databaseFailureDuringLogin() {
    // A user store that breaks while the dialog is open: the failure comes out of ShowMain
    // rather than being shown as a wrong password.
    labtest::TempDataFolder broken;
    // The shared folder must keep its tbUsers for the other tests, so this one breaks a folder of
    // its own. It is declared before the session and therefore outlives it.
    writeSettings(QStringLiteral("[database]\npath=%1\n").arg(broken.path()));
    auto session = createSession();
    lab::Modal::setHook([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        dialog->show();
        // Dropped only once the dialog is open. By then ShowMain() has passed its check of the
        // data folder, and the first thing to fail is the look-up of the user.
        broken.connect()->execute(QStringLiteral("DROP TABLE Laboratory..tbUsers"));
        typeAttempt(dialog, {kUser, kPassword});
        return dialog->result();
    });
    try {
        session->ShowMain();
        QFAIL("the failure was swallowed");
    } catch (const lab::DbError& e) {
        QVERIFY2(e.description().contains(QStringLiteral("tbUsers")), qPrintable(e.description()));
    }
    QCOMPARE(session->Connected(), std::optional<bool>(false));
    QVERIFY(!session->sqlconnection());
}

void tst_session::sqlServerLoginThatCannotConnect() {
    // The SQL Server login is the database login: a server that refuses it is a failed
    // attempt, told in the dialog, and the user may try again or give up.
    writeSettings(QStringLiteral("[database]\nbackend=sqlserver\nserver=127.0.0.1\nport=1\n"));
    auto session = createSession();
    const QString password = QStringLiteral("Pa55;word}");
    const QStringList messages = runLogin(*session, {{QStringLiteral("labuser"), password}}, true);
    // Has to hold before messages[0] is read below.
    QCOMPARE(messages.size(), 1);
    // Only the start is compared, which leaves room for details of the failed connection after the
    // usual text. The check below makes sure that such details do not repeat the password.
    QVERIFY2(messages[0].startsWith(clsCurrentUser::invalidLoginMessage()),
             qPrintable(messages[0]));
    QVERIFY(!messages[0].contains(password));
    QCOMPARE(session->Connected(), std::optional<bool>(false));
    QVERIFY(!session->sqlconnection());
    QCOMPARE(session->serverpassword(), QString());
}

// Creates the QApplication that widgets need before running the tests of the class.
QTEST_MAIN(tst_session)
#include "tst_session.moc"
