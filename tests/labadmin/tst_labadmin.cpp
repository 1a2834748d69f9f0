// The administration of an embedded installation: databases, demo data, users, and the
// labadmin tool's command line.

#include "Connection.h"
#include "Installation.h"
#include "ProcedureScript.h"
#include "TempDataFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sodium.h>

using lab::admin::AdminError;

namespace {

// Returns the description of the AdminError that f throws, or a null string when f returns
// normally. Callers can therefore check the result with contains(): the check fails both when
// nothing was thrown and when the message is a different one. An exception of another type is not
// caught here and ends the test.
QString adminErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AdminError& e) {
        return e.description();
    }
    return QString();
}

// Meant for queries that give one row with one number, such as count(*). The cell's text goes
// through toInt, which yields 0 for text that is not a number.
int scalar(lab::Connection& c, const QString& sql) {
    return c.query(sql).cell(0, 0).toInt();
}

// A digest of every row of the seeded tables, in key order.
QByteArray digest(lab::Connection& c) {
    // One running hash takes the cells of all the tables, so a difference in a single cell changes
    // the result. The ORDER BY clauses matter because SQL promises no row order without them:
    // equal data could otherwise give different digests. tbHospitalInfo has none; seededMix checks
    // that seeding leaves one row there.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* q :
         {"SELECT * FROM Patient_Data.tbPatient ORDER BY HospNum",
          "SELECT * FROM Patient_Data.tbAdmission ORDER BY AdmNum",
          "SELECT * FROM Patient_Data.tbOutPatientVisit ORDER BY VisitNum",
          "SELECT * FROM Patient_Data.tbHospitalInfo",
          "SELECT * FROM Laboratory.tbLabRequest ORDER BY CSNumber",
          "SELECT * FROM Laboratory.tbLabRequestDetail ORDER BY RequestDetailID",
          "SELECT * FROM Laboratory.tbLabResult ORDER BY RequestDetailID",
          "SELECT * FROM Laboratory.tbCrossmatchRequest ORDER BY RequestNum",
          "SELECT * FROM Laboratory.tbCrossmatchUnit ORDER BY RequestNum, UnitNumber"}) {
        const lab::RecordSet rs = c.query(QString::fromLatin1(q));
        for (int r = 0; r < rs.RecordCount(); ++r)
            for (int col = 0; col < rs.fieldCount(); ++col) {
                // A null goes in as the byte 1 and the letter N, while an empty text adds no bytes
                // at all, so the two count as different data.
                hash.addData(rs.cellIsNull(r, col) ? QByteArrayView("\x01N") : rs.cellUtf8(r, col));
                // The NUL after each cell marks where it ends. Without it the cells "AB", "C" and
                // "A", "BC" would feed the same bytes. The length has to be given, because a view
                // made from the literal alone stops at the first NUL and would be empty.
                hash.addData(QByteArrayView("\x00", 1));
            }
    }
    return hash.result();
}

// The tool is expected in the same directory as this test's executable, so the build has to put
// both there.
QString labadmin() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("labadmin");
}

// What one run of the tool left behind. The tests rely on three exit codes: 0 for success, 1 when
// the work itself failed, and 2 when the command line was wrong, in which case the usage text is
// printed too.
struct Run {
    // Holds -1 after a crash, which no test expects, so a crash cannot pass for an ordinary error.
    int exitCode;
    QString out;
    QString err;
};

// Runs the tool to its end, with the given bytes as its standard input, and collects both output
// channels as UTF-8 text. Arguments go to the process as a list, without a shell, so empty strings
// and spaces arrive as they are.
Run runLabadmin(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    p.start(labadmin(), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    // Closing the channel gives the tool its end of input, also when nothing was written. A tool
    // that reads to the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// The first tests call lab::admin inside this process, the commandLine tests start the labadmin
// executable. Tests that need data make their own temporary folder and share nothing, so each can
// be run alone or in another order.
class tst_LabAdmin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // In test mode QStandardPaths points to separate locations, which keeps the user's own
        // settings and data out of these tests.
        QStandardPaths::setTestModeEnabled(true);
        // sodium_init gives 0 the first time, 1 when the library was already initialised and -1 on
        // failure, so any value from 0 up is good. It has to run before the password checks
        // further down.
        QVERIFY(sodium_init() >= 0);
    }

    // --- procedure scripts ------------------------------------------------------------

    // Headers in a row name one procedure twice; a header after a statement starts anew.
    void procedureScriptSharedNames() {
        // The script holds two groups: A and B share the two statements that follow their headers,
        // and C has one of its own. The parser should therefore return three procedures with 2, 2
        // and 1 steps.
        const auto procs = lab::admin::parseProcedureScript(
            QStringLiteral("-- procedure: A(X)\n-- procedure: B(X)\n-- both\n"
                           "SELECT @X;\n-- when: @X = '1'\nSELECT 1;\n"
                           "-- procedure: C(Y)\nSELECT @Y;\n"),
            QStringLiteral("shared.sql"));
        QCOMPARE(procs.size(), 3);
        QCOMPARE(procs.at(0).name, QStringLiteral("A"));
        QCOMPARE(procs.at(1).name, QStringLiteral("B"));
        // A and B are checked alike, since both must have received the full parameter list and
        // both steps, not only the header nearest to the statements.
        for (int i : {0, 1}) {
            QCOMPARE(procs.at(i).parameters, QStringList{"X"});
            QCOMPARE(procs.at(i).steps.size(), 2);
            // Only the end is compared, because the comment line "-- both" stands before the
            // statement and may be part of the step's text.
            QVERIFY(procs.at(i).steps.at(0).sql.endsWith(u"SELECT @X;"));
            // A "when" line belongs to the statement after it: the condition is found on step 1,
            // not on step 0.
            QCOMPARE(procs.at(i).steps.at(1).runWhen, QStringLiteral("@X = '1'"));
        }
        // One step means that the header of C closed the group before it; otherwise C would also
        // carry the statements of A and B.
        QCOMPARE(procs.at(2).steps.size(), 1);
        QVERIFY(procs.at(2).steps.at(0).sql.endsWith(u"SELECT @Y;"));
    }

    void procedureScriptSharedNamesNeedTheSameParameters() {
        try {
            lab::admin::parseProcedureScript(
                QStringLiteral("-- procedure: A(X)\n-- procedure: B(Y)\nSELECT @X;\n"),
                QStringLiteral("shared.sql"));
            // Reached only when the parser threw nothing. Without this line the test would pass
            // with no check made.
            QFAIL("the script was accepted");
        } catch (const lab::admin::AdminError& e) {
            QVERIFY2(e.description().contains(u"shared.sql, line 2") &&
                         e.description().contains(u"B shares the statements of A"),
                     qPrintable(e.description()));
        }
    }

    // --- creating the databases -------------------------------------------------------

    void createMakesBothDatabases() {
        // A new TempDataFolder comes with both databases created. The checks below show what
        // creation alone provides: write-ahead logging, the stored procedures and the exam list,
        // but no patients and no users.
        labtest::TempDataFolder folder;
        auto c = folder.connect();
        // The journal mode belongs to each database file, so it is asked separately under both
        // schema names of the connection.
        for (const char* db : {"Laboratory", "Patient_Data"})
            QCOMPARE(c->query(QStringLiteral("PRAGMA %1.journal_mode").arg(db)).cell(0, 0),
                     QStringLiteral("wal"));
        // The comparison below is exact, so adding or renaming a procedure, or changing its
        // parameters, has to be repeated in this list. Parameter order counts as well:
        // callProcedure and the tool's call command take their values by position.
        const lab::RecordSet procs =
            c->query("SELECT name, parameters FROM Laboratory.lab_procedures ORDER BY name");
        QStringList names;
        for (int r = 0; r < procs.RecordCount(); ++r)
            names << procs.cell(r, 0) + u'(' + procs.cell(r, 1) + u')';
        QCOMPARE(names,
                 QStringList(
                     {"Lab_CleanUp_tbLabRequestForm(EmployeeCode)", "Lab_Get_PatientInfo(AdmNum)",
                      "Lab_Get_PatientInfo_RequestForm(AdmNum)", "Lab_Get_PatientResults(AdmNum)",
                      "Lab_Get_RequestFormInfo(AdmNum,CSNumber,Mode)",
                      "Lab_SaveRequestForm(Module,ExamCode,RequestDetailID,EmployeeCode,"
                      "CSNumber,DateRequested,Section,Priority,Remarks,Extra1,Extra2,"
                      "Extra3)",
                      "sp_LabLoadPatients_Logbook(CSNumber,ORNumber,LastName,HospNum,"
                      "AdmNum,PatientType)",
                      "sp_LabLoadPatients_WithCrossmatch(LastName,HospNum,AdmNum,"
                      "PatientType,CSNumber)",
                      "sp_LabLoadPatients_WithExam2(LastName,HospNum,AdmNum,PatientType,"
                      "CSNumber)"}));
        // The two modes of the request form are two conditional steps.
        QCOMPARE(c->query("SELECT group_concat(run_when, ' / ') FROM Laboratory."
                          "lab_procedure_steps WHERE procedure = 'Lab_Get_RequestFormInfo'")
                     .cell(0, 0),
                 QStringLiteral("@Mode = '0' / @Mode = '1'"));
        QVERIFY(scalar(*c, "SELECT count(*) FROM Laboratory.tbLabExam") > 10);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient"), 0);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Laboratory.tbUsers"), 0);
    }

    // Each row puts only one of the two files in place, because either one alone must be enough to
    // stop the creation.
    void createRefusesToOverwrite_data() {
        QTest::addColumn<QString>("existing");
        QTest::newRow("laboratory") << "laboratory.sqlite";
        QTest::newRow("patient data") << "patient_data.sqlite";
    }
    void createRefusesToOverwrite() {
        QFETCH(QString, existing);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("data");
        QVERIFY(QDir().mkpath(folder));
        QFile f(QDir(folder).filePath(existing));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        // Closing writes the text to disk before createDataFolder looks at the folder, and lets
        // the same QFile be opened again for reading below.
        f.close();
        const QString error = adminErrorOf([&] { lab::admin::createDataFolder(folder); });
        // The message must name the file that is in the way, not just the folder.
        QVERIFY2(error.contains(u"already exists") && error.contains(existing), qPrintable(error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
        // Neither database was made beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{existing});
    }

    void createTwiceRefuses() {
        labtest::TempDataFolder folder;
        {
            // The inner block ends this connection before the second creation is tried. The added
            // section X serves as a marker: finding it afterwards shows that the database is still
            // the same one and was not made anew.
            auto c = folder.connect();
            c->execute("INSERT INTO Laboratory.tbLabSection VALUES ('X', 'MINE')");
        }
        QVERIFY(adminErrorOf([&] {
                    lab::admin::createDataFolder(folder.path());
                }).contains(u"already exists"));
        QCOMPARE(scalar(*folder.connect(),
                        "SELECT count(*) FROM Laboratory.tbLabSection WHERE SectionCode = 'X'"),
                 1);
    }

    // --- seeding ------------------------------------------------------------------------

    void seededMix() {
        // Seeds 2000 patients from the fixed seed 7 and checks the mix of the data. The bounds are
        // wide because the shares are drawn at random, but the fixed seed makes the counts repeat
        // from run to run. A change to the generator can move them.
        labtest::TempDataFolder folder;
        const auto summary = lab::admin::seedDataFolder(folder.path(), 2000, 7);
        QCOMPARE(summary.patients, std::int64_t(2000));
        auto c = folder.connect();
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient"), 2000);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbHospitalInfo"), 1);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Laboratory.tbLabRequest"), int(summary.requests));

        // About a third in-patients; regular and cash visits; cash numbers as the program
        // tells them apart.
        const int inPatients =
            scalar(*c, "SELECT count(DISTINCT HospNum) FROM Patient_Data.tbAdmission");
        // A third of 2000 is about 667, and the window from 551 to 849 leaves room around it.
        // DISTINCT counts patients, so one with several admissions counts once.
        QVERIFY2(inPatients > 550 && inPatients < 850, qPrintable(QString::number(inPatients)));
        // The pattern matches a number with at least one character that is not a digit, so a count
        // of 0 means that admission numbers consist of digits only.
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbAdmission WHERE AdmNum GLOB "
                            "'*[^0-9]*'"),
                 0);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbOutPatientVisit WHERE IsCash = 0") >
                300);
        // Counts the cash visits that break the rule: the visit number must start with T and the
        // patient's hospital number must contain a T. One missing sign is enough for a row to be
        // counted.
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbOutPatientVisit v JOIN "
                            "Patient_Data.tbPatient p ON p.HospNum = v.HospNum WHERE v.IsCash = 1 "
                            "AND (v.VisitNum NOT LIKE 'T%' OR p.HospNum NOT LIKE '%T%')"),
                 0);
        // The opposite rule for regular visits: neither number may carry the T. With the check
        // above, the T alone tells the two kinds apart.
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbOutPatientVisit WHERE IsCash = 0 "
                            "AND (VisitNum LIKE 'T%' OR HospNum LIKE '%T%')"),
                 0);
        // Cash visit numbers come in two forms, with and without a C at the end, and both must
        // occur in the data.
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbOutPatientVisit WHERE IsCash = 1 "
                           "AND VisitNum LIKE '%C'") > 10);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbOutPatientVisit WHERE IsCash = 1 "
                           "AND VisitNum NOT LIKE '%C'") > 10);

        // Names: upper case, Ñ and accents, common names many times over, some nulls; the
        // search key is the upper-cased name.
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE LastName LIKE "
                           "'%Ñ%'") > 20);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE FirstName LIKE "
                           "'%É%' OR FirstName LIKE '%Í%' OR LastName LIKE '%Á%'") > 5);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE LastName = "
                           "'SANTOS'") > 40);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE LastName = "
                           "'DELA CRUZ'") > 30);
        // A row is counted if its key differs from the upper-cased name or if the name itself is
        // not in upper case. Comparing with null is not true in SQL, so a null would not be
        // counted here.
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE LastNameKey <> "
                            "upper(LastName) OR LastName <> upper(LastName)"),
                 0);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE MiddleName IS NULL") >
                50);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Patient_Data.tbPatient WHERE BirthDate IS NULL") >
                5);

        // Results with units, ranges and both flags; exams without result; all three
        // print states among the printable exams.
        QVERIFY(scalar(*c, "SELECT count(*) FROM Laboratory.tbLabResult WHERE Flag = 'H'") > 50);
        QVERIFY(scalar(*c, "SELECT count(*) FROM Laboratory.tbLabResult WHERE Flag = 'L'") > 50);
        // Ordinary results must exist too: no flag, but with a unit and a reference range.
        QVERIFY(scalar(*c, "SELECT count(*) FROM Laboratory.tbLabResult WHERE Flag IS NULL AND "
                           "Unit IS NOT NULL AND ReferenceRange IS NOT NULL") > 50);
        // The shared tail of the three queries below. It selects the request details that have no
        // result row and ends in AND, so each use must add its own condition on PrintCount.
        const QString printable = "FROM Laboratory.tbLabRequestDetail d WHERE NOT EXISTS (SELECT 1 "
                                  "FROM Laboratory.tbLabResult r WHERE r.RequestDetailID = "
                                  "d.RequestDetailID) AND ";
        QVERIFY(scalar(*c, "SELECT count(*) " + printable + "d.PrintCount = 0") > 50);
        QVERIFY(scalar(*c, "SELECT count(*) " + printable + "d.PrintCount = 1") > 50);
        QVERIFY(scalar(*c, "SELECT count(*) " + printable + "d.PrintCount > 1") > 20);

        // Crossmatches with their units, all on admissions.
        QVERIFY(summary.crossmatches > 10);
        QCOMPARE(scalar(*c, "SELECT count(*) FROM Laboratory.tbCrossmatchRequest"),
                 int(summary.crossmatches));
        // The bound is "at least" because one request can have several units, and so several
        // compatible rows.
        QVERIFY(scalar(*c, "SELECT count(*) FROM Laboratory.vwCrossmatchLogbook WHERE Result = "
                           "'COMPATIBLE'") >= summary.crossmatches);

        // The procedures work on the seeded data.
        QVERIFY(
            c->callProcedure("sp_LabLoadPatients_WithExam2", {"", "", "", "0", ""}).RecordCount() >
            500);
        // The values go by position: last name, hospital number, admission number, patient type
        // and charge slip number, where an empty text does not narrow the list. The search text is
        // in lower case while the stored names are in upper case, so a match shows that Ñ is
        // folded as well.
        QVERIFY(c->callProcedure("sp_LabLoadPatients_WithExam2", {"peña", "", "", "0", ""})
                    .RecordCount() > 0);
        QVERIFY(c->callProcedure("sp_LabLoadPatients_WithCrossmatch", {"", "", "", "0", ""})
                    .RecordCount() == summary.crossmatches);
    }

    // The same count and seed must give equal rows in two different folders, so the generated data
    // may not depend on the path. The third folder differs only in its seed, 43 instead of 42; its
    // digest must differ, which also shows that the digest reacts to the data.
    void seedingIsDeterministic() {
        labtest::TempDataFolder a, b, other;
        lab::admin::seedDataFolder(a.path(), 300, 42);
        lab::admin::seedDataFolder(b.path(), 300, 42);
        lab::admin::seedDataFolder(other.path(), 300, 43);
        const QByteArray da = digest(*a.connect());
        QCOMPARE(digest(*b.connect()), da);
        QVERIFY(digest(*other.connect()) != da);
    }

    void seedingRefusesASeededFolder() {
        // The argument seeds the folder with 50 patients. After the refused call the count must
        // still be 50: appending would give 60, replacing would give 10.
        labtest::TempDataFolder folder(50);
        QVERIFY(adminErrorOf([&] {
                    lab::admin::seedDataFolder(folder.path(), 10, 1);
                }).contains(u"already holds patients"));
        QCOMPARE(scalar(*folder.connect(), "SELECT count(*) FROM Patient_Data.tbPatient"), 50);
    }

    // The path must appear in the message, so that a mistyped folder can be recognised.
    void seedingAMissingFolderNamesIt() {
        QTemporaryDir tmp;
        const QString missing = tmp.filePath("nowhere");
        QVERIFY(
            adminErrorOf([&] { lab::admin::seedDataFolder(missing, 10, 1); }).contains(missing));
    }

    // --- users --------------------------------------------------------------------------

    void usersStoreOnlyAHash() {
        labtest::TempDataFolder folder;
        // The braces hold, in this order, the user ID, full name, initials, employee code and
        // department code. The password ends in a letter outside ASCII, so the test also fixes the
        // encoding that is hashed.
        lab::admin::addUser(folder.path(), {"nurse1", "ANA SANTOS", "AS", "E0042", "3"},
                            "s3cret-Ñ");
        auto c = folder.connect();
        lab::RecordSet u = c->query("SELECT * FROM Laboratory.tbUsers WHERE UserID = 'NURSE1'");
        QCOMPARE(u.RecordCount(), 1); // user IDs compare without case
        QCOMPARE(u.field(u"FullName"), QStringLiteral("ANA SANTOS"));
        QCOMPARE(u.field(u"Initials"), QStringLiteral("AS"));
        QCOMPARE(u.field(u"EmployeeCode"), QStringLiteral("E0042"));
        QCOMPARE(u.field(u"DeptCode"), QStringLiteral("3"));
        const QByteArray hash = u.field(u"PasswordHash").toLatin1();
        // This prefix marks libsodium's text form of an Argon2id hash. That text also contains the
        // salt and the cost settings, so checking a password needs nothing besides it.
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(!hash.contains("s3cret"));
        // The function returns 0 for a match. The length is counted in bytes: the Ñ takes two in
        // UTF-8, which makes 9 for 8 characters.
        QCOMPARE(crypto_pwhash_str_verify(hash.constData(), "s3cret-Ñ", qstrlen("s3cret-Ñ")), 0);
        QVERIFY(crypto_pwhash_str_verify(hash.constData(), "wrong", 5) != 0);

        // The ID is written in a third way, after nurse1 and NURSE1, and must still find the same
        // user.
        lab::admin::setPassword(folder.path(), "Nurse1", "n3w");
        const QByteArray changed = folder.connect()
                                       ->query("SELECT PasswordHash FROM Laboratory.tbUsers")
                                       .cell(0, 0)
                                       .toLatin1();
        QCOMPARE(crypto_pwhash_str_verify(changed.constData(), "n3w", 3), 0);
        // The old password must stop working, so the change replaces the hash.
        QVERIFY(crypto_pwhash_str_verify(changed.constData(), "s3cret-Ñ", qstrlen("s3cret-Ñ")) !=
                0);
    }

    // Covers what addUser and setPassword refuse. The counts at the end show that the refused
    // calls left no user behind.
    void userErrors() {
        labtest::TempDataFolder folder;
        lab::admin::addUser(folder.path(), {"u1", "N", "I", "E1", "3"}, "pw");
        // U1 collides with u1 although name, initials and employee code differ: the ID without
        // regard to case decides.
        QVERIFY(adminErrorOf([&] {
                    lab::admin::addUser(folder.path(), {"U1", "M", "J", "E2", "3"}, "pw");
                }).contains(u"already exists"));
        QVERIFY(adminErrorOf([&] {
                    lab::admin::addUser(folder.path(), {"u2", "N", "I", "E1", "3"}, "");
                }).contains(u"empty"));
        // An ID made only of blanks counts as missing.
        QVERIFY(adminErrorOf([&] {
                    lab::admin::addUser(folder.path(), {" ", "N", "I", "E1", "3"}, "pw");
                }).contains(u"user ID"));
        QVERIFY(adminErrorOf([&] {
                    lab::admin::setPassword(folder.path(), "ghost", "pw");
                }).contains(u"no user ghost"));
        QVERIFY(adminErrorOf([&] {
                    lab::admin::setPassword(folder.path(), "u1", "");
                }).contains(u"empty"));
        // A user ID with SQL in it is only a value.
        lab::admin::addUser(folder.path(), {"x'; DROP TABLE tbUsers; --", "N", "I", "E3", "3"},
                            "pw");
        // Two users remain, u1 and the one whose ID looks like SQL. That the table can still be
        // counted shows that the DROP inside the ID was not run.
        QCOMPARE(scalar(*folder.connect(), "SELECT count(*) FROM Laboratory.tbUsers"), 2);
    }

    // --- the command line ---------------------------------------------------------------

    void commandLineErrors_data() {
        // Mistakes that must be found from the arguments alone. Some rows pass "." as the folder,
        // which holds no databases when the test runs elsewhere; exit code 2 instead of 1 shows
        // that the arguments are judged before the folder is opened.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 2 << "usage:";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
        QTest::newRow("init without folder") << QStringList{"init"} << 2 << "--data is required";
        // Here --data is the last argument, so nothing follows that could be its value.
        QTest::newRow("option without value")
            << QStringList{"init", "--data"} << 2 << "--data needs a value";
        QTest::newRow("unknown option")
            << QStringList{"init", "--data", "x", "--force"} << 2 << "unknown option --force";
        QTest::newRow("seed: bad count")
            << QStringList{"seed", "--data", ".", "--patients", "many"} << 2 << "--patients";
        // The option is refused although it has a value: other processes and the shell history can
        // show a command line, so a password comes in through --password-stdin instead.
        QTest::newRow("password on the command line")
            << QStringList{"passwd", "--data", ".", "--user", "u", "--password", "x"} << 2
            << "never given on the command line";
        QTest::newRow("call without procedure")
            << QStringList{"call", "--data", "."} << 2 << "procedure name";
    }
    void commandLineErrors() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = runLabadmin(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Whatever the mistake, the usage text follows on the error channel, next to the specific
        // message.
        QVERIFY2(r.err.contains(u"usage:"), qPrintable(r.err));
    }

    // The commands that need an existing data folder. The init command is not among them, since it
    // makes the folder.
    void commandLineFolderErrors_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("seed") << "seed";
        QTest::newRow("call") << "call";
        QTest::newRow("add-user") << "add-user";
        QTest::newRow("passwd") << "passwd";
    }
    void commandLineFolderErrors() {
        QFETCH(QString, command);
        QTemporaryDir tmp;
        // Two cases for each command: a path that does not exist, and an existing folder without
        // databases.
        for (const QString& folder : {tmp.filePath("missing"), tmp.path()}) {
            // The arguments are complete for each command, so the folder is the only thing wrong.
            // A forgotten option would end in exit code 2 and hide the case under test.
            QStringList args = {command, "--data", folder};
            if (command == u"seed")
                args << "--patients"
                     << "5";
            else if (command == u"call")
                args << "Lab_Get_PatientInfo"
                     << "1";
            else if (command == u"add-user")
                args << "--user"
                     << "u"
                     << "--name"
                     << "N"
                     << "--initials"
                     << "I"
                     << "--employee-code"
                     << "E"
                     << "--dept"
                     << "3"
                     << "--password-stdin";
            else
                args << "--user"
                     << "u"
                     << "--password-stdin";
            // The password line goes to all four commands, though only add-user and passwd are
            // told to read it.
            const Run r = runLabadmin(args, "pw\n");
            QCOMPARE(r.exitCode, 1);
            // A missing folder is named; an empty one names the database it lacks.
            QVERIFY2(r.err.contains(folder), qPrintable(r.err));
            // The usage text is kept for a wrong command line; here it would lead the user away
            // from the folder problem.
            QVERIFY2(!r.err.contains(u"usage:"), qPrintable(r.err));
        }
    }

    // Takes one folder through the tool's commands in the order of a real installation: init,
    // seed, call, add-user, passwd. Each step builds on the ones before, so they cannot be
    // reordered.
    void commandLineRoundTrip() {
        QTemporaryDir tmp;
        // The blank in the name checks that the path stays one argument. The folder does not exist
        // yet; init has to make it.
        const QString data = tmp.filePath("lab data");
        Run r = runLabadmin({"init", "--data", data});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = runLabadmin({"init", "--data", data});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(u"already exists"));
        r = runLabadmin({"seed", "--data", data, "--patients", "200", "--seed", "3"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"Seeded 200 patients"));

        // The procedure may be named with its database in front, as in Laboratory..name; the calls
        // below use the bare name. The empty strings are real arguments and fill the five
        // parameters by position.
        r = runLabadmin({"call", "--data", data, "Laboratory..sp_LabLoadPatients_WithExam2", "", "",
                         "", "0", ""});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Skipping empty parts drops the empty piece after the last line break.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(),
                 QStringLiteral("Adm. #\tHosp. #\tLast Name\tFirst Name\tMiddle Name"));
        QVERIFY(lines.size() > 30);
        // Four tabs separate five columns, so an empty or null cell still keeps its place in the
        // line.
        QCOMPARE(lines.at(1).count(u'\t'), 4);

        // The procedure takes AdmNum, and none is given. This is exit code 1 and not 2, because
        // the number of parameters is known only from the database.
        r = runLabadmin({"call", "--data", data, "Lab_Get_PatientInfo"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(u"expects 1 parameters, 0 were supplied"));
        r = runLabadmin({"call", "--data", data, "sp_Missing", "x"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(u"Could not find stored procedure 'sp_Missing'"));

        r = runLabadmin({"add-user", "--data", data, "--user", "DEMO", "--name", "Demo User",
                         "--initials", "DU", "--employee-code", "E0001", "--dept", "3",
                         "--password-stdin"},
                        "first pass\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The user was added as DEMO and is found as demo.
        r = runLabadmin({"passwd", "--data", data, "--user", "demo", "--password-stdin"},
                        "second pass\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QByteArray hash = lab::Connection::openEmbedded(data)
                                    ->query("SELECT PasswordHash FROM Laboratory.tbUsers")
                                    .cell(0, 0)
                                    .toLatin1();
        // The length 11 covers "second pass" without the line break that was sent after it, so the
        // tool must remove the line end before hashing.
        QCOMPARE(crypto_pwhash_str_verify(hash.constData(), "second pass", 11), 0);
        // An empty line is no password.
        r = runLabadmin({"passwd", "--data", data, "--user", "demo", "--password-stdin"}, "\n");
        QCOMPARE(r.exitCode, 1);
    }
};

// The tests need no window, so a plain QCoreApplication is enough and no display is required. It
// must exist before labadmin() asks for the application's directory.
QTEST_GUILESS_MAIN(tst_LabAdmin)
#include "tst_labadmin.moc"
