// The database client over ODBC (Qt's QODBC driver and the SQLite ODBC driver).

#include "Connection.h"
#include "DbError.h"
#include "TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using lab::Connection;
using lab::DbError;

// Every test gets its own database file: init() seeds it through the embedded connection and
// reopens it through ODBC, and cleanup() drops both, so inserts made by one test never reach the
// next.
class tst_DbOdbc : public QObject {
    Q_OBJECT

    QTemporaryDir m_odbcIni;
    // Declared before m_db, so that even without cleanup() the connection is destroyed before the
    // folder holding its file.
    std::unique_ptr<labtest::TempDataFolder> m_folder;
    std::shared_ptr<Connection> m_db;

    // The SQLite ODBC driver's registered name; when the system has none, a private
    // odbcinst.ini registers it for this process.
    static QString findDriver() {
        // Section names in odbcinst.ini are the registered driver names, so childGroups() is
        // enough to look for SQLite3.
        QSettings system(QStringLiteral("/etc/odbcinst.ini"), QSettings::IniFormat);
        if (system.childGroups().contains(QStringLiteral("SQLite3")))
            return QStringLiteral("SQLite3");
        // Without a registration the result is the full path of the library, and an empty string
        // if none of these directories has it. initTestCase() tells the cases apart by comparing
        // with the name.
        for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                                "/usr/lib/odbc", "/usr/local/lib"}) {
            const QString lib = QDir(QString::fromLatin1(dir)).filePath("libsqlite3odbc.so");
            if (QFile::exists(lib))
                return lib;
        }
        return QString();
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        const QString driver = findDriver();
        // Skipping in initTestCase() skips all test functions, not just this one.
        if (driver.isEmpty())
            QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
        // Here driver is a path. The temporary odbcinst.ini gives it the name SQLite3 used in the
        // connection string, and ODBCSYSINI points the driver manager at that directory. This has
        // to happen before the first ODBC connection; m_odbcIni keeps the directory until the test
        // object goes.
        if (driver != u"SQLite3") {
            QFile ini(m_odbcIni.filePath("odbcinst.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver.toUtf8() +
                      "\n");
            ini.close();
            qputenv("ODBCSYSINI", m_odbcIni.path().toUtf8());
        }
    }

    void init() {
        m_folder = std::make_unique<labtest::TempDataFolder>();
        {
            // The inner block releases this handle before ODBC opens the same file. The rows cover
            // a non-ASCII name, a doubled apostrophe, and a NULL in ORNumber (row 1) and in
            // PatientName (row 3).
            auto embedded = m_folder->connect();
            embedded->execute(
                "INSERT INTO Laboratory.tbLabRequest (CSNumber, AdmNum, HospNum, PatientName, "
                "ORNumber, RequestDate, SectionCode) VALUES "
                "('1', '1001', 'H1', 'PEÑA, NIÑO', NULL, '2024-01-01 08:00', 'HEMA'),"
                "('2', '1001', 'H1', 'O''BRIEN, MARY', 'OR1', '2024-01-02 08:00', 'CHEM'),"
                "('3', '1002', 'H2', NULL, 'OR2', '2024-01-03 08:00', 'CHEM')");
        }
        const QString file = QDir(m_folder->path()).filePath("laboratory.sqlite");
        // ODBC opens laboratory.sqlite directly, so the tests name tables without the Laboratory
        // prefix.
        m_db = Connection::openOdbc(QStringLiteral("DRIVER=SQLite3;Database=%1").arg(file), false);
    }
    void cleanup() {
        // The connection goes first, so the file is no longer held through it when the folder is
        // released.
        m_db.reset();
        m_folder.reset();
    }

    void rowCountsAndFields() {
        lab::RecordSet rs = m_db->query("SELECT CSNumber, PatientName, ORNumber FROM tbLabRequest "
                                        "ORDER BY CSNumber");
        QCOMPARE(m_db->backend(), Connection::Backend::Odbc);
        QCOMPARE(rs.RecordCount(), 3);
        QCOMPARE(rs.fieldNames(), QStringList({"CSNumber", "PatientName", "ORNumber"}));
        // Lookup by name ignores case: the column was selected as PatientName.
        QCOMPARE(rs.field(u"patientname"), QStringLiteral("PEÑA, NIÑO"));
        // A NULL reads as an empty string through field(), so only isNull() tells the two apart.
        QVERIFY(rs.isNull(2));
        QCOMPARE(rs.field(2), QString());
        rs.moveNext();
        QCOMPARE(rs.field(1), QStringLiteral("O'BRIEN, MARY"));
        rs.moveNext();
        QVERIFY(rs.isNull(1));
        QCOMPARE(rs.field(u"PatientName"), QString());
        rs.moveNext();
        QVERIFY(rs.atEnd());
        // The exam rows come with the new data folder; init() does not insert them.
        QCOMPARE(m_db->query("SELECT count(*) FROM tbLabExam").cell(0, 0).toInt() > 10, true);
        QCOMPARE(m_db->query("SELECT * FROM tbLabRequest WHERE 0").RecordCount(), 0);
    }

    void boundParameters_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("matches");
        QTest::newRow("plain") << "OR1" << 1;
        QTest::newRow("apostrophe") << "O'" << 0;
        QTest::newRow("drop table") << "'; DROP TABLE tbLabRequest; --" << 0;
        // Pasted into the SQL text, this value would make the condition true for all three rows;
        // as a bound value it equals no ORNumber, hence 0.
        QTest::newRow("always true") << "x' OR '1'='1" << 0;
        QTest::newRow("Ñ") << "Ñ" << 0;
        QTest::newRow("10,000 characters") << QString(10000, u'Ñ') << 0;
        QTest::newRow("empty, never null") << "" << 0;
    }
    void boundParameters() {
        QFETCH(QString, value);
        QFETCH(int, matches);
        QCOMPARE(m_db->query("SELECT CSNumber FROM tbLabRequest WHERE ORNumber = ?", {value})
                     .RecordCount(),
                 matches);
        // The value comes back exactly as it went in.
        QCOMPARE(m_db->query("SELECT ? AS v", {value}).cell(0, 0), value);
        // The table still exists with its three seeded rows, so no value was run as SQL.
        QCOMPARE(m_db->query("SELECT count(*) FROM tbLabRequest").cell(0, 0), QStringLiteral("3"));
    }

    void nameAndTextRoundTrip() {
        // Both the key and the name hold quote characters, so the lookup below tests them as
        // stored data and as a search value.
        m_db->execute("INSERT INTO tbLabSection (SectionCode, SectionName) VALUES (?, ?)",
                      {"X'1", "PEÑA'S \"SECTION\"; --"});
        QCOMPARE(m_db->query("SELECT SectionName FROM tbLabSection WHERE SectionCode = ?", {"X'1"})
                     .cell(0, 0),
                 QStringLiteral("PEÑA'S \"SECTION\"; --"));
    }

    void errorsCarryTheDescription() {
        // Stays empty if the query does not throw, so the check below fails in that case too.
        QString error;
        try {
            m_db->query("SELECT * FROM no_such_table");
        } catch (const DbError& e) {
            error = e.description();
        }
        QVERIFY2(error.contains(u"no_such_table"), qPrintable(error));
        // The connection is usable afterwards.
        QCOMPARE(m_db->query("SELECT 1").cell(0, 0), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(tst_DbOdbc)
#include "tst_dbodbc.moc"
