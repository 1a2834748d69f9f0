// The laboratory database and its client, on a fresh data folder with a hand-made fixture.

#include "Connection.h"
#include "DbError.h"
#include "Fixture.h"
#include "RecordSet.h"
#include "TempDataFolder.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using lab::Connection;
using lab::DbError;
using lab::RecordSet;

namespace {

// The rows of a result as "col1|col2|..." of the given columns, sorted.
QStringList rows(const RecordSet& rs, const QStringList& columns) {
    // A null cell comes out as empty text, so PEÑA, NIÑO without a middle name gives a line that
    // ends in a bare separator.
    QStringList out;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        QStringList cells;
        for (const QString& c : columns) {
            const int i = rs.fieldIndex(c);
            // An unknown column has a negative index. Writing a marker with the column name into
            // the line makes the comparison fail with a readable cause, instead of asking the
            // result for a cell at a negative position.
            cells << (i < 0 ? QStringLiteral("<no %1>").arg(c) : rs.cell(r, i));
        }
        out << cells.join(u'|');
    }
    // Sorting takes the row order out of the comparison, so expected lists must be written in the
    // same plain character order: digits, then OP, then T. Tests that care about the order a
    // procedure returns read the fields themselves.
    out.sort();
    return out;
}

// Runs the call and turns a DbError into its description. Empty text means that no DbError came,
// which is how callers test for success. Other exception types pass through and fail the test case
// on their own.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.description();
    }
    return QString();
}

// The table text is pasted into the statement, which lets a caller add a condition, as in
// "Laboratory.tbLabSection WHERE SectionCode = 'NEW'". A count(*) without grouping gives exactly
// one row, even for an empty table, so cell (0, 0) exists.
int count(Connection& c, const QString& table) {
    return c.query(QStringLiteral("SELECT count(*) FROM %1").arg(table)).cell(0, 0).toInt();
}

// Works out the expected age apart from the database, since a fixed number in the tests would be
// wrong after the next birthday.
int ageToday(const QDate& birth) {
    const QDate today = QDate::currentDate();
    int age = today.year() - birth.year();
    // The difference of the years is one too high until this year's birthday is reached. For a
    // birth on 1980-05-15, the date 2024-05-14 gives 44 and then 43, while 2024-05-15 stays at 44.
    if (today.month() < birth.month() ||
        (today.month() == birth.month() && today.day() < birth.day()))
        --age;
    return age;
}

// The columns shared by the patient lists, in the order the procedures must return them:
// patientSearchColumns() compares names and positions, not just presence.
const QStringList kListColumns = {"Adm. #", "Hosp. #", "Last Name", "First Name", "Middle Name"};

} // namespace

// Each private slot is a test function that Qt Test finds by itself. A slot ending in _data fills
// a table of named rows, and the slot of the same name without the ending runs once for each row,
// fetching its columns with QFETCH. init() and cleanup() surround each of these runs, so even two
// rows of one table never see each other's changes, and a test may write to the database freely.
// Most tests call a procedure through m_db and compare the RecordSet with values that follow from
// the fixture.
class tst_Database : public QObject {
    Q_OBJECT

    std::unique_ptr<labtest::TempDataFolder> m_folder;
    // Declared after m_folder and therefore destroyed before it, the same order that cleanup()
    // uses.
    std::shared_ptr<Connection> m_db;

private slots:
    // Runs once before the first case. In test mode QStandardPaths points to separate locations,
    // so the tests keep away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every case starts from a fresh folder holding the fixture.
    void init() {
        // The order matters: the folder supplies the database files, the connection opens them,
        // and the fixture needs that open connection.
        m_folder = std::make_unique<labtest::TempDataFolder>();
        m_db = m_folder->connect();
        labtest::insertFixture(*m_db);
    }
    // Runs after each case, failed ones included. The connection goes first, so that no database
    // is still open on the files when the folder object is destroyed.
    void cleanup() {
        m_db.reset();
        m_folder.reset();
    }

    // --- the patient searches ------------------------------------------------------------

    void patientSearch_data() {
        // Each row is one complete call with its arguments in the procedure's own order; empty
        // text means that the criterion is not given. The patient type is 0 for in-patients, 1 for
        // regular visits, 2 for cash visits and 3 for all of them. The expected list has one line
        // per admission or visit, not per patient.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected"); // "Adm. #|Hosp. #", sorted

        const QString ex = QStringLiteral("Laboratory..sp_LabLoadPatients_WithExam2");
        // LastName, HospNum, AdmNum, PatientType, CSNumber
        QTest::newRow("prefix PEÑA matches PEÑA and PEÑAFLOR")
            << ex << QStringList{"PEÑA", "", "", "0", ""}
            << QStringList{"1003|000000002", "1004|000000003"};
        // SQLite's own upper() and lower() change ASCII letters only and would leave ñ as it is.
        // This row passes only if the folding of the typed name reaches the accented letters;
        // unicodeCaseFunctions() tests that folding directly.
        QTest::newRow("lower-case peña matches upper-case PEÑA")
            << ex << QStringList{"peña", "", "", "0", ""}
            << QStringList{"1003|000000002", "1004|000000003"};
        // One letter more than PEÑA shuts that shorter name out, so only PEÑAFLOR with admission
        // 1004 is left.
        QTest::newRow("mixed case Peñaf")
            << ex << QStringList{"Peñaf", "", "", "0", ""} << QStringList{"1004|000000003"};
        // N and Ñ are different letters here: the search folds case but does not strip accents.
        QTest::newRow("PENA without tilde is another name")
            << ex << QStringList{"PENA", "", "", "0", ""} << QStringList{};
        // The blank belongs to the prefix, so the text is not cut into words. Both admissions of
        // the one patient come back, which shows that the list runs over encounters.
        QTest::newRow("prefix with a blank") << ex << QStringList{"dela c", "", "", "0", ""}
                                             << QStringList{"1001|000000001", "1002|000000001"};
        QTest::newRow("accented capital from lower case: álv, no requests")
            << ex << QStringList{"álv", "", "", "0", ""} << QStringList{};
        QTest::newRow("apostrophe in a name")
            << ex << QStringList{"o'b", "", "", "1", ""} << QStringList{"OP0007|000000007"};
        // The name SANTOS belongs to a cash patient and a regular one, so the type alone decides
        // who is listed in these three rows. DELA CRUZ, JUAN has SANTOS as his middle name and is
        // an in-patient; the empty list shows that middle names are not searched.
        QTest::newRow("SANTOS in-patients: none")
            << ex << QStringList{"SANTOS", "", "", "0", ""} << QStringList{};
        QTest::newRow("SANTOS regular")
            << ex << QStringList{"SANTOS", "", "", "1", ""} << QStringList{"OP0001|000000005"};
        QTest::newRow("SANTOS cash") << ex << QStringList{"SANTOS", "", "", "2", ""}
                                     << QStringList{"T0001|000000004T", "T0002C|000000004T"};
        QTest::newRow("hospital number, in-patient")
            << ex << QStringList{"", "000000001", "", "0", ""}
            << QStringList{"1001|000000001", "1002|000000001"};
        // Eight zeros begin each hospital number in the fixture. A prefix match would therefore
        // list all in-patients here, while an exact match finds nobody.
        QTest::newRow("hospital number is exact")
            << ex << QStringList{"", "00000000", "", "0", ""} << QStringList{};
        QTest::newRow("cash hospital number, cash type")
            << ex << QStringList{"", "000000004T", "", "2", ""}
            << QStringList{"T0001|000000004T", "T0002C|000000004T"};
        // Patient 000000004T has two visits, both with IsCash set, so the number is right but the
        // type rules them out.
        QTest::newRow("cash hospital number, regular type")
            << ex << QStringList{"", "000000004T", "", "1", ""} << QStringList{};
        QTest::newRow("admission number")
            << ex << QStringList{"", "", "1001", "0", ""} << QStringList{"1001|000000001"};
        QTest::newRow("visit number, cash")
            << ex << QStringList{"", "", "T0001", "2", ""} << QStringList{"T0001|000000004T"};
        // An exact number does not override the type: T0001 exists, but as a cash visit.
        QTest::newRow("visit number under in-patients")
            << ex << QStringList{"", "", "T0001", "0", ""} << QStringList{};
        // Admission 1006 is in tbAdmission, but no row of tbLabRequest refers to it. The search
        // lists only encounters with requests, which is also why 1006 is absent from the list of
        // all in-patients below.
        QTest::newRow("admission without laboratory request")
            << ex << QStringList{"", "", "1006", "0", ""} << QStringList{};
        QTest::newRow("charge slip of an admission, type 3")
            << ex << QStringList{"", "", "", "3", "5001"} << QStringList{"1001|000000001"};
        QTest::newRow("charge slip of a cash visit, type 3")
            << ex << QStringList{"", "", "", "3", "5006"} << QStringList{"T0001|000000004T"};
        QTest::newRow("unknown charge slip")
            << ex << QStringList{"", "", "", "3", "9999"} << QStringList{};
        // Slip 5001 belongs to DELA CRUZ, not to a SANTOS. The row found shows that with type 3
        // the slip is followed and the name beside it is ignored, rather than both having to
        // match.
        QTest::newRow("charge slip decides over a last name")
            << ex << QStringList{"SANTOS", "", "", "3", "5001"} << QStringList{"1001|000000001"};
        QTest::newRow("all in-patients")
            << ex << QStringList{"", "", "", "0", ""}
            << QStringList{"1001|000000001", "1002|000000001", "1003|000000002", "1004|000000003"};
        QTest::newRow("all regular patients")
            << ex << QStringList{"", "", "", "1", ""}
            << QStringList{"OP0001|000000005", "OP0007|000000007"};
        QTest::newRow("all cash patients") << ex << QStringList{"", "", "", "2", ""}
                                           << QStringList{"T0001|000000004T", "T0002C|000000004T"};
        // With neither a slip nor another criterion, type 3 joins the three lists above: four
        // admissions, two regular visits and two cash visits, eight rows in all.
        QTest::newRow("every type, no criterion")
            << ex << QStringList{"", "", "", "3", ""}
            << QStringList{"1001|000000001",   "1002|000000001",   "1003|000000002",
                           "1004|000000003",   "OP0001|000000005", "OP0007|000000007",
                           "T0001|000000004T", "T0002C|000000004T"};
        // A type outside 0 to 3 gives an empty result, not an error and not the list of everyone.
        QTest::newRow("unknown patient type")
            << ex << QStringList{"", "", "", "7", ""} << QStringList{};

        // The logbook search takes six arguments, with the charge slip and the O.R. number in
        // front and the type last, so argument lists cannot be copied over from the rows above.
        const QString lb = QStringLiteral("Laboratory..sp_LabLoadPatients_Logbook");
        // CSNumber, ORNumber, LastName, HospNum, AdmNum, PatientType
        QTest::newRow("logbook: last name") << lb << QStringList{"", "", "dela", "", "", "0"}
                                            << QStringList{"1001|000000001", "1002|000000001"};
        // O.R. numbers are stored on the request, not on the encounter. OR1001 leads through
        // request 5006 to visit T0001, and OR777 in the next row leads through 5004 to admission
        // 1003.
        QTest::newRow("logbook: O.R. number of a cash visit")
            << lb << QStringList{"", "OR1001", "", "", "", "3"} << QStringList{"T0001|000000004T"};
        QTest::newRow("logbook: O.R. number of an admission")
            << lb << QStringList{"", "OR777", "", "", "", "3"} << QStringList{"1003|000000002"};
        QTest::newRow("logbook: charge slip")
            << lb << QStringList{"5004", "", "", "", "", "3"} << QStringList{"1003|000000002"};
        QTest::newRow("logbook: all cash") << lb << QStringList{"", "", "", "", "", "2"}
                                           << QStringList{"T0001|000000004T", "T0002C|000000004T"};
        QTest::newRow("logbook: visit number")
            << lb << QStringList{"", "", "", "", "OP0001", "1"} << QStringList{"OP0001|000000005"};

        // This search goes by crossmatch requests instead of laboratory requests. The fixture has
        // two, on 1001 and T0001, so 1002 to 1004 drop out although they have exams.
        const QString xm = QStringLiteral("Laboratory..sp_LabLoadPatients_WithCrossmatch");
        QTest::newRow("crossmatch: all in-patients")
            << xm << QStringList{"", "", "", "0", ""} << QStringList{"1001|000000001"};
        QTest::newRow("crossmatch: all cash")
            << xm << QStringList{"", "", "", "2", ""} << QStringList{"T0001|000000004T"};
        QTest::newRow("crossmatch: regular, none")
            << xm << QStringList{"", "", "", "1", ""} << QStringList{};
        QTest::newRow("crossmatch: last name")
            << xm << QStringList{"dela", "", "", "0", ""} << QStringList{"1001|000000001"};
        // A crossmatch carries its own charge slip number: 6002 is found in tbCrossmatchRequest
        // and has no row in tbLabRequest.
        QTest::newRow("crossmatch: its charge slip")
            << xm << QStringList{"", "", "", "3", "6002"} << QStringList{"T0001|000000004T"};
        QTest::newRow("crossmatch: hospital number")
            << xm << QStringList{"", "000000004T", "", "2", ""} << QStringList{"T0001|000000004T"};
    }
    // One body serves all three procedures because each of them returns the two columns compared
    // here. The order of the rows is not part of this test, since rows() sorts them.
    void patientSearch() {
        QFETCH(QString, procedure);
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        const RecordSet rs = m_db->callProcedure(procedure, args);
        QCOMPARE(rows(rs, {"Adm. #", "Hosp. #"}), expected);
        QCOMPARE(rs.RecordCount(), expected.size());
    }

    void patientSearchColumns_data() {
        // Guards the column names that callers read by. The procedures are called by their bare
        // names here, while patientSearch_data() gives the database as well.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("with exam")
            << "sp_LabLoadPatients_WithExam2" << QStringList{"", "", "", "0", ""} << kListColumns;
        QTest::newRow("logbook") << "sp_LabLoadPatients_Logbook"
                                 << QStringList{"", "", "", "", "", "0"} << kListColumns;
        // The crossmatch list has the common columns first and RequestNum after them, so code that
        // reads the common columns by position works for all three lists.
        QTest::newRow("crossmatch")
            << "sp_LabLoadPatients_WithCrossmatch" << QStringList{"", "", "", "0", ""}
            << (kListColumns + QStringList{"RequestNum"});
        // An empty result has its columns all the same.
        QTest::newRow("empty result") << "sp_LabLoadPatients_WithExam2"
                                      << QStringList{"ZZZ", "", "", "0", ""} << kListColumns;
    }
    void patientSearchColumns() {
        QFETCH(QString, procedure);
        QFETCH(QStringList, args);
        QFETCH(QStringList, columns);
        // Compares the full list, so a renamed, moved or extra column fails as well as a missing
        // one.
        QCOMPARE(m_db->callProcedure(procedure, args).fieldNames(), columns);
    }

    void patientSearchRowValues() {
        RecordSet rs = m_db->callProcedure("Laboratory..sp_LabLoadPatients_WithExam2",
                                           {"peña", "", "", "0", ""});
        // The first line ends in a separator because NIÑO has no middle name, while MARÍA shows
        // REYES in the same place.
        QCOMPARE(rows(rs, kListColumns),
                 QStringList({"1003|000000002|PEÑA|NIÑO|", "1004|000000003|PEÑAFLOR|MARÍA|REYES"}));
        // A null middle name reads as the empty text, and is still known to be null.
        for (rs.moveFirst(); !rs.atEnd(); rs.moveNext()) {
            // The row is looked for by its number, since the order of the result is not assumed.
            if (rs.field(u"Adm. #") == u"1003") {
                // QString compares null and empty texts as equal, so the comparison below cannot
                // tell them apart. This check is the one that shows the null has been kept.
                QVERIFY(rs.isNull(rs.fieldIndex(u"Middle Name")));
                QCOMPARE(rs.field(u"Middle Name"), QString());
            }
        }
        // Type 3 without any criterion returns both crossmatch requests, one admission and one
        // visit, each with its own request number.
        const RecordSet xm = m_db->callProcedure("Laboratory..sp_LabLoadPatients_WithCrossmatch",
                                                 {"", "", "", "3", ""});
        QCOMPARE(rows(xm, {"Adm. #", "RequestNum", "Last Name"}),
                 QStringList({"1001|XM001|DELA CRUZ", "T0001|XM002|SANTOS"}));
    }

    // Hostile text travels only as a bound value: the tables stay, and the next search is
    // still right.
    void hostileInput_data() {
        // Gives the number of arguments and the index of the patient type, which is 3 in the
        // five-argument searches and 5 in the logbook search. With these two numbers one test body
        // can build the calls for all three.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("parameters");
        QTest::addColumn<int>("typePosition");
        QTest::newRow("with exam") << "Laboratory..sp_LabLoadPatients_WithExam2" << 5 << 3;
        QTest::newRow("logbook") << "Laboratory..sp_LabLoadPatients_Logbook" << 6 << 5;
        QTest::newRow("crossmatch") << "Laboratory..sp_LabLoadPatients_WithCrossmatch" << 5 << 3;
    }
    void hostileInput() {
        QFETCH(QString, procedure);
        QFETCH(int, parameters);
        QFETCH(int, typePosition);
        // The values cover the ways a text could change a statement it was pasted into: lone
        // quotes, complete statements, a condition that is true for all rows, texts of 10,000
        // characters, and the LIKE wildcards % and _, which must count as ordinary characters.
        const QStringList values = {
            "'",
            "O'",
            "'; DROP TABLE tbPatient; --",
            "'; DELETE FROM Laboratory.tbLabRequest; --",
            "x' OR '1'='1",
            "\"; DROP TABLE Laboratory.tbUsers; --",
            QString(10000, u'Ñ'),
            QString(10000, u'A') + u'\'',
            "Ñ",
            "%",
            "_",
            "\\",
        };
        const int patients = count(*m_db, "Patient_Data.tbPatient");
        const int requests = count(*m_db, "Laboratory.tbLabRequest");
        // Puts each value into each position under each patient type. For a five-argument search
        // that makes 5 x 12 x 4 = 240 combinations, each run at least once.
        for (int p = 0; p < parameters; ++p) {
            for (const QString& v : values) {
                for (const char* type : {"0", "1", "2", "3"}) {
                    QStringList args(parameters, QString());
                    // The type is set first and the tested value second. When p is the type's own
                    // position, the value replaces the type and the type itself is under test.
                    args[typePosition] = type;
                    args[p] = v;
                    const QString error = errorOf([&] { m_db->callProcedure(procedure, args); });
                    QVERIFY2(error.isEmpty(), qPrintable(error));
                    // Nothing matches these values, except O' in the name position.
                    if (!v.startsWith(u"O'") && p != typePosition) {
                        // Zero rows are expected under all four types, whichever other position
                        // holds the value. A charge slip of "%" with type 0 must therefore find
                        // nothing, instead of being ignored and listing all in-patients. The two
                        // exceptions in the condition skip only this row check; the error check
                        // above covers them too.
                        const RecordSet rs = m_db->callProcedure(procedure, args);
                        QVERIFY2(rs.RecordCount() == 0, qPrintable(v.left(40)));
                    }
                }
            }
        }
        // The counts taken before the loops must be unchanged. tbUsers holds no rows, so its count
        // of 0 simply shows that the table can still be read. The last search then has to give the
        // four in-patients known from patientSearch_data().
        QCOMPARE(count(*m_db, "Patient_Data.tbPatient"), patients);
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequest"), requests);
        QCOMPARE(count(*m_db, "Laboratory.tbUsers"), 0);
        QCOMPARE(m_db->callProcedure("sp_LabLoadPatients_WithExam2", {"", "", "", "0", ""})
                     .RecordCount(),
                 4);
    }

    void hostileInputInLookups() {
        // The third value would match all rows if it were pasted between quotes. As a bound value
        // it is just an admission number that does not exist.
        for (const QString& v : {QStringLiteral("'; DROP TABLE Laboratory.tbLabRequest; --"),
                                 QString(10000, u'Ñ'), QStringLiteral("1001' OR '1'='1")}) {
            QCOMPARE(m_db->callProcedure("Lab_Get_PatientInfo", {v}).RecordCount(), 0);
            // The value takes the place of the admission number, the charge slip and the mode in
            // turn, with the other two arguments valid for the last call. A mode the procedure
            // does not know gives no rows.
            QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {v, "", "0"}).RecordCount(), 0);
            QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", v, "1"}).RecordCount(),
                     0);
            QCOMPARE(
                m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", v}).RecordCount(),
                0);
            QCOMPARE(m_db->callProcedure("Lab_Get_PatientResults", {v}).RecordCount(), 0);
            // The clean-up returns no rows to compare, so for this call the test relies on the
            // absence of an exception and on the count below.
            m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {v});
        }
        // The fixture has nine requests, 5001 to 5009.
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequest"), 9);
    }

    // --- patient details ---------------------------------------------------------------

    void patientInfo_data() {
        // The two procedures have to give the same columns and values, so they share one body; a
        // change to one of them must be made to the other.
        QTest::addColumn<QString>("procedure");
        QTest::newRow("result viewer") << "Lab_Get_PatientInfo";
        QTest::newRow("request form") << "Lab_Get_PatientInfo_RequestForm";
    }
    void patientInfo() {
        QFETCH(QString, procedure);
        const QStringList columns = {"PatientName", "Sex",       "Age",         "CivilStatus",
                                     "RoomID",      "RoomClass", "HouseStreet", "Barangay",
                                     "ZipCode",     "Province",  "Physician",   "RefNum",
                                     "ORNum",       "HospNum"};
        RecordSet in = m_db->callProcedure(procedure, {"1001"});
        QCOMPARE(in.fieldNames(), columns);
        QCOMPARE(in.RecordCount(), 1);
        // The values stand in the order of the columns above, 14 in both lists, because the loop
        // below pairs them by position. The stored sex M is returned as MALE. The O.R. number is
        // empty because neither request of admission 1001 has one.
        const QStringList expected = {"DELA CRUZ, JUAN SANTOS",
                                      "MALE",
                                      QString::number(ageToday(QDate(1980, 5, 15))),
                                      "MARRIED",
                                      "301",
                                      "PRIVATE",
                                      "12 RIZAL ST.",
                                      "POBLACION",
                                      "4103",
                                      "IMUS, CAVITE",
                                      "DR. MARIA SANTOS",
                                      "5002", // the latest of 5001 and 5002
                                      "",
                                      "000000001"};
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(in.field(columns.at(c)), expected.at(c));

        // Nulls read as empty texts; a patient without middle name has no trailing blank.
        RecordSet sparse = m_db->callProcedure(procedure, {"1003"});
        QCOMPARE(sparse.RecordCount(), 1);
        QCOMPARE(sparse.field(u"PatientName"), QStringLiteral("PEÑA, NIÑO"));
        // The fixture leaves these columns null for this patient. The age is computed from the
        // birth date, so a null date must give an empty text and not a number.
        for (const char* c :
             {"Age", "CivilStatus", "HouseStreet", "Barangay", "ZipCode", "Province", "Physician"})
            QCOMPARE(sparse.field(QString::fromLatin1(c)), QString());
        QCOMPARE(sparse.field(u"RefNum"), QStringLiteral("5004"));
        QCOMPARE(sparse.field(u"ORNum"), QStringLiteral("OR777"));

        // A visit: no room; its own charge slip and O.R. number.
        RecordSet cash = m_db->callProcedure(procedure, {"T0001"});
        // The same argument takes visit numbers too. Room columns exist only for admissions and
        // read as empty here.
        QCOMPARE(cash.RecordCount(), 1);
        QCOMPARE(cash.field(u"PatientName"), QStringLiteral("SANTOS, ANA CRUZ"));
        QCOMPARE(cash.field(u"Sex"), QStringLiteral("FEMALE"));
        QCOMPARE(cash.field(u"RoomID"), QString());
        QCOMPARE(cash.field(u"Physician"), QStringLiteral("DR. ERNESTO TAN"));
        QCOMPARE(cash.field(u"RefNum"), QStringLiteral("5006"));
        QCOMPARE(cash.field(u"ORNum"), QStringLiteral("OR1001"));

        // An admission without requests has no reference number; an unknown number no row.
        RecordSet none = m_db->callProcedure(procedure, {"1006"});
        // Unlike the searches, the details do not depend on a request: admission 1006 gives its
        // row, only without a reference number.
        QCOMPARE(none.RecordCount(), 1);
        QCOMPARE(none.field(u"RefNum"), QString());
        QCOMPARE(m_db->callProcedure(procedure, {"9999"}).RecordCount(), 0);
        // An empty number is looked up like any other and finds nothing; it does not mean "all",
        // as an empty criterion does in the searches.
        QCOMPARE(m_db->callProcedure(procedure, {""}).RecordCount(), 0);
    }

    void ageOnBirthday() {
        // Born on this day some years ago: the birthday counts.
        const QDate today = QDate::currentDate();
        // Thirty years before a leap year is not a leap year, so 29 February would give an invalid
        // date. On 2024-02-29 the birth becomes 1994-02-28 and the expected age is still 30.
        const QDate birth(today.year() - 30, today.month(),
                          today.day() == 29 && today.month() == 2 ? 28 : today.day());
        // Patient 000000003 belongs to admission 1004, which is looked up below. The ISO form
        // matches the way the fixture writes its dates.
        m_db->execute("UPDATE Patient_Data.tbPatient SET BirthDate = ? WHERE HospNum = '000000003'",
                      {birth.toString(Qt::ISODate)});
        QCOMPARE(m_db->callProcedure("Lab_Get_PatientInfo", {"1004"}).field(u"Age"),
                 QString::number(ageToday(birth)));
    }

    // --- the request form --------------------------------------------------------------

    void requestList() {
        // Mode "0" lists the requests of an encounter, and the charge slip argument stays empty
        // for it.
        RecordSet rs = m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "", "0"});
        QCOMPARE(rs.fieldNames(),
                 QStringList({"Charge Slip #", "O.R. #", "Date Requested", "Section"}));
        QCOMPARE(rs.RecordCount(), 2);
        // A new result stands on its first row, so fields can be read without calling moveFirst().
        // Rows are read in place rather than through rows(), because the order is part of the
        // test: 5002 is from 2 March and 5001 from 1 March.
        QCOMPARE(rs.field(0), QStringLiteral("5002")); // newest first
        // The stored time has seconds, 09:30:00, and the list shows it to the minute. The section
        // below is likewise shown by its name instead of the stored code CHEM.
        QCOMPARE(rs.field(2), QStringLiteral("2024-03-02 09:30"));
        QCOMPARE(rs.field(3), QStringLiteral("CLINICAL CHEMISTRY"));
        rs.moveNext();
        QCOMPARE(rs.field(0), QStringLiteral("5001"));
        QCOMPARE(rs.field(1), QString());
        QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"T0001", "", "0"}).field(1),
                 QStringLiteral("OR1001"));
        // Admission 1006 has no requests and an empty number matches none, so both calls end with
        // an empty list instead of an error.
        QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"1006", "", "0"}).RecordCount(),
                 0);
        QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"", "", "0"}).RecordCount(), 0);
    }

    void requestDetails_data() {
        // Mode "1" lists the exams of one slip that have no result yet. The print state follows
        // PrintCount: 0 gives N, 1 gives Y and 2 gives D. Where no exam is expected, the last
        // three columns stay empty because there is no row to compare them with.
        QTest::addColumn<QString>("admission");
        QTest::addColumn<QString>("chargeSlip");
        QTest::addColumn<QStringList>("examCodes");
        QTest::addColumn<QString>("dialysis");
        QTest::addColumn<QString>("transplant");
        QTest::addColumn<QString>("printState");
        QTest::newRow("no result, never printed")
            << "1001"
            << "5001" << QStringList{"HGB", "WBC", "PLT"} << "1"
            << "0"
            << "N";
        // Details 4 to 6 each have a row in tbLabResult, so nothing is left to put on the form.
        QTest::newRow("every exam has a result") << "1001"
                                                 << "5002" << QStringList{} << ""
                                                 << ""
                                                 << "";
        QTest::newRow("printed once") << "1003"
                                      << "5004" << QStringList{"UA", "FECA"} << "0"
                                      << "0"
                                      << "Y";
        // HBSAG (detail 10) is still open and NS1 (detail 11) has a result, so one of the two
        // exams remains. Their print count of 2 gives the state D.
        QTest::newRow("re-printed, one exam resulted") << "1004"
                                                       << "5005" << QStringList{"HBSAG"} << "0"
                                                       << "0"
                                                       << "D";
        QTest::newRow("cash visit") << "T0001"
                                    << "5006" << QStringList{"HGB"} << "0"
                                    << "0"
                                    << "N";
        // Slip 5001 exists but belongs to admission 1001. Both numbers have to match, so asking
        // for it under 1003 gives nothing.
        QTest::newRow("charge slip of another patient") << "1003"
                                                        << "5001" << QStringList{} << ""
                                                        << ""
                                                        << "";
        QTest::newRow("unknown charge slip") << "1001"
                                             << "9999" << QStringList{} << ""
                                             << ""
                                             << "";
    }
    void requestDetails() {
        QFETCH(QString, admission);
        QFETCH(QString, chargeSlip);
        QFETCH(QStringList, examCodes);
        QFETCH(QString, dialysis);
        QFETCH(QString, transplant);
        QFETCH(QString, printState);
        RecordSet rs = m_db->callProcedure("Lab_Get_RequestFormInfo", {admission, chargeSlip, "1"});
        // The columns are checked before the loop, so the cases without any row still verify them.
        // The positions used below, such as 6 for Dialysis and 11 for Print State, refer to this
        // list.
        QCOMPARE(rs.fieldNames(),
                 QStringList({"Charge Slip #", "Exam Code", "Exam", "Section", "RequestDetailID",
                              "Specimen", "Dialysis", "Transplant", "Date Requested", "Priority",
                              "Remarks", "Print State"}));
        QStringList codes;
        for (rs.moveFirst(); !rs.atEnd(); rs.moveNext()) {
            codes << rs.field(1);
            QCOMPARE(rs.field(0), chargeSlip);
            QCOMPARE(rs.field(6), dialysis);
            QCOMPARE(rs.field(7), transplant);
            QCOMPARE(rs.field(11), printState);
        }
        // The codes are not sorted, so this also checks the order: HGB, WBC, PLT as in details 1,
        // 2 and 3, not alphabetical.
        QCOMPARE(codes, examCodes);
    }

    void requestDetailValues() {
        RecordSet rs = m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "1"});
        rs.moveNext(); // WBC
        // These are the twelve columns of detail 2 by position. The exam name, section name and
        // specimen are not in the fixture's request rows; they come from the exam and section data
        // already in the database.
        const QStringList expected = {
            "5001", "WBC", "WHITE BLOOD CELL COUNT", "HEMATOLOGY", "2",       "WHOLE BLOOD (EDTA)",
            "1",    "0",   "2024-03-01 08:00",       "STAT",       "FASTING", "N"};
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(rs.field(c), expected.at(c));
        // Modes other than "0" and "1" have no list behind them: "2" gives no rows even for a
        // valid admission and slip.
        QCOMPARE(
            m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "2"}).RecordCount(), 0);
    }

    // Saving the form's exams counts each print: N, then Y, then D.
    void printStateMoves() {
        // Goes through one print as the form would: removes the employee's old rows, reads the
        // open exams of slip 5001, then saves them one by one. The exams are read before the first
        // save, so the loop works on a finished list. Fields 1, 4, 0, 8, 3, 9 and 10 are the exam
        // code, detail ID, slip, date, section, priority and remarks, in the order the save
        // procedure takes them.
        auto save = [&](const QString& employee) {
            m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {employee});
            RecordSet d = m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "1"});
            for (d.moveFirst(); !d.atEnd(); d.moveNext())
                m_db->callProcedure("Lab_SaveRequestForm",
                                    {"LB", d.field(1), d.field(4), employee, d.field(0), d.field(8),
                                     d.field(3), d.field(9), d.field(10), "", "", ""});
        };
        // Reads the print state of the first exam on the slip. One exam is enough because save()
        // counts all three together.
        auto state = [&] {
            return m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "1"}).field(11);
        };
        QCOMPARE(state(), QStringLiteral("N"));
        save("E0001");
        QCOMPARE(state(), QStringLiteral("Y"));
        // The view is what gets printed: the employee's saved rows joined with exam names. The
        // count already reads 1, so the save raises it before the form is shown.
        RecordSet form = m_db->query("SELECT ExamCode, ExamName, Section, Specimen, RequestDate, "
                                     "Priority, Remarks, PrintCount, CSNumber FROM "
                                     "Laboratory.vwRequestFormPrint WHERE EmployeeCode = ? "
                                     "ORDER BY ExamCode",
                                     {"E0001"});
        QCOMPARE(rows(form, {"ExamCode", "ExamName", "PrintCount", "CSNumber", "RequestDate"}),
                 QStringList({"HGB|HEMOGLOBIN|1|5001|2024-03-01 08:00",
                              "PLT|PLATELET COUNT|1|5001|2024-03-01 08:00",
                              "WBC|WHITE BLOOD CELL COUNT|1|5001|2024-03-01 08:00"}));
        // The counts go 0, 1, 2, 3 over the three saves. The state changes from N to Y at 1 and to
        // D at 2, and the third save shows that it stays D from there on.
        save("E0001");
        QCOMPARE(state(), QStringLiteral("D"));
        form = m_db->query("SELECT PrintCount FROM Laboratory.vwRequestFormPrint WHERE "
                           "EmployeeCode = 'E0001'");
        QCOMPARE(rows(form, {"PrintCount"}), QStringList({"2", "2", "2"}));
        save("E0001");
        QCOMPARE(state(), QStringLiteral("D"));
        // Three rows, one for each exam, although nine were saved in all: the clean-up at the
        // start of each save() removes the rows of the print before.
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequestForm"), 3);
    }

    void saveOfAnExamNotOnTheSlipFails() {
        // Joins all print counts into one text, so a single comparison at the end notices a change
        // in any detail of any slip.
        const QString before = m_db->query("SELECT group_concat(PrintCount) FROM "
                                           "Laboratory.tbLabRequestDetail")
                                   .cell(0, 0);
        // Detail 4 belongs to 5002, not 5001; "abc" is no detail at all.
        for (const QStringList& args :
             {QStringList{"LB", "FBS", "4", "E1", "5001", "", "", "", "", "", "", ""},
              QStringList{"LB", "HGB", "abc", "E1", "5001", "", "", "", "", "", "", ""},
              QStringList{"LB", "WBC", "1", "E1", "5001", "", "", "", "", "", "", ""}}) {
            // In the third case detail 1 is on slip 5001, but it is HGB and not WBC. Slip, detail
            // and exam code must all agree before anything is saved.
            const QString error =
                errorOf([&] { m_db->callProcedure("Lab_SaveRequestForm", args); });
            QVERIFY2(error.contains(u"not on that charge slip"), qPrintable(error));
        }
        // A refused save must leave neither a form row nor a raised print count; both are written
        // by the same procedure, so both are checked.
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequestForm"), 0);
        QCOMPARE(m_db->query("SELECT group_concat(PrintCount) FROM Laboratory.tbLabRequestDetail")
                     .cell(0, 0),
                 before);
    }

    void cleanUpRemovesOnlyThatEmployeesRows() {
        // Saves the same exam four times for three different employee codes, the empty one
        // included. Two rows belong to E1, so the clean-up has to remove both of them.
        for (const char* employee : {"E1", "E2", "E1", ""})
            m_db->callProcedure("Lab_SaveRequestForm",
                                {"LB", "HGB", "1", employee, "5001", "2024-03-01 08:00",
                                 "HEMATOLOGY", "ROUTINE", "", "", "", ""});
        m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {"E1"});
        // The rows of E2 and of the empty code stay, which shows that an empty employee is a code
        // of its own and not a match for everyone.
        QCOMPARE(rows(m_db->query("SELECT EmployeeCode FROM Laboratory.tbLabRequestForm"),
                      {"EmployeeCode"}),
                 QStringList({"", "E2"}));
        // Cleaning up an employee without rows, or with a look-alike code, changes nothing.
        m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {"e2"});
        m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {"E9"});
        // The comparison of codes respects case, so "e2" leaves the row of E2 alone.
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequestForm"), 2);
        // The clean-up does not undo the print counts.
        QCOMPARE(m_db->query("SELECT PrintCount FROM Laboratory.tbLabRequestDetail WHERE "
                             "RequestDetailID = 1")
                     .cell(0, 0),
                 QStringLiteral("4"));
    }

    // --- results and logbooks ----------------------------------------------------------

    void patientResults() {
        // Unlike the request form, this list has resulted and open exams side by side, for all
        // slips of the admission.
        RecordSet rs = m_db->callProcedure("Lab_Get_PatientResults", {"1001"});
        QCOMPARE(rs.fieldNames(),
                 QStringList({"CSNumber", "DateRequested", "Section", "ExamCode", "ExamName",
                              "Result", "Unit", "ReferenceRange", "Flag", "ResultDate"}));
        QStringList got;
        for (rs.moveFirst(); !rs.atEnd(); rs.moveNext())
            got << QStringList{rs.field(0), rs.field(3), rs.field(5), rs.field(6),
                               rs.field(7), rs.field(8), rs.field(9)}
                       .join(u'|');
        // The lines are not sorted, so the order counts: the newer slip 5002 first, and within a
        // slip the order of the detail IDs. Open exams have an empty result and date but still
        // show a unit and a reference range. These cannot come from tbLabResult, which has no row
        // for them.
        QCOMPARE(got, QStringList({"5002|FBS|7.2|mmol/L|3.9 - 6.1|H|2024-03-02 11:00",
                                   "5002|NA|130|mmol/L|135 - 145|L|2024-03-02 11:00",
                                   "5002|K|4.0|mmol/L|3.5 - 5.1||2024-03-02 11:00",
                                   "5001|HGB||g/L|120 - 160||", "5001|WBC||x10^9/L|5.0 - 10.0||",
                                   "5001|PLT||x10^9/L|150 - 400||"}));
        QCOMPARE(m_db->callProcedure("Lab_Get_PatientResults", {"1006"}).RecordCount(), 0);
    }

    void logbookViews() {
        // The limits are texts to the minute, like the view's own dates. With fixed-width dates
        // the text order is the time order, so 2 March from 00:00 to 23:59 takes in slip 5002 at
        // 09:30 and leaves out 5001 of 1 March.
        RecordSet lb = m_db->query("SELECT HospNum, PatientName, AdmissionNumber, RequestDate, "
                                   "CSNumber, Section, ExamName, Result, Unit, ReferenceRange, "
                                   "Flag FROM Laboratory..vwLogbookPerPatient WHERE HospNum = ? "
                                   "AND RequestDate BETWEEN ? AND ? ORDER BY CSNumber, ExamName",
                                   {"000000001", "2024-03-02 00:00", "2024-03-02 23:59"});
        QCOMPARE(rows(lb, {"AdmissionNumber", "RequestDate", "ExamName", "Result", "Flag"}),
                 QStringList({"1001|2024-03-02 09:30|FASTING BLOOD SUGAR|7.2|H",
                              "1001|2024-03-02 09:30|POTASSIUM|4.0|",
                              "1001|2024-03-02 09:30|SODIUM|130|L"}));
        QCOMPARE(lb.field(u"PatientName"), QStringLiteral("DELA CRUZ, JUAN SANTOS"));

        RecordSet xm = m_db->query("SELECT * FROM Laboratory.vwCrossmatchLogbook ORDER BY "
                                   "RequestNum, UnitNumber");
        // The query asks for all columns, so this comparison pins the view's own list and order,
        // not one chosen by the caller.
        QCOMPARE(xm.fieldNames(),
                 QStringList({"RequestNum", "RequestDate", "HospNum", "AdmissionNumber",
                              "PatientName", "BloodGroup", "Component", "UnitNumber", "DonorNumber",
                              "DonorBloodGroup", "Result", "PerformedBy", "CrossmatchDate"}));
        // Unit U003 has not been tested yet. It must still appear, with an empty result and date,
        // rather than vanish from the logbook.
        QCOMPARE(rows(xm, {"RequestNum", "UnitNumber", "Result", "CrossmatchDate"}),
                 QStringList({"XM001|U001|COMPATIBLE|2024-03-01 12:00",
                              "XM001|U002|INCOMPATIBLE|2024-03-01 12:30", "XM002|U003||"}));
    }

    void hospitalInfo() {
        // The program's own literal query, with the T-SQL database..table name.
        RecordSet rs = m_db->query("select * from Patient_Data..tbHospitalInfo");
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.field(u"Company"), QStringLiteral("STO. NIÑO MEDICAL CENTER"));
        QCOMPARE(rs.field(u"address1"), QStringLiteral("1 MABINI ST., NAGA CITY"));
        // Title is null in the fixture and reads as empty text.
        QCOMPARE(rs.field(u"Title"), QString());
        QCOMPARE(rs.field(u"TinNo"), QStringLiteral("111-222-333"));
        QCOMPARE(rs.field(u"mtsservername"), QStringLiteral("MTS01"));
    }

    // --- query plans -----------------------------------------------------------------------

    // Every search runs on an index; only the "everyone of this type" branches read a whole
    // table, and the last-name branches range over the normalised last name.
    void queryPlans_data() {
        // The two numbers are totals over all steps of a procedure. Someone who adds a branch to a
        // search has to work out anew how many full reads and name ranges it should need.
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("fullScans");
        QTest::addColumn<int>("lastNameRanges");
        QTest::newRow("with exam") << "sp_LabLoadPatients_WithExam2" << 2 << 2;
        QTest::newRow("logbook") << "sp_LabLoadPatients_Logbook" << 2 << 2;
        QTest::newRow("crossmatch") << "sp_LabLoadPatients_WithCrossmatch" << 2 << 2;
        QTest::newRow("patient info") << "Lab_Get_PatientInfo" << 0 << 0;
        QTest::newRow("patient info, request form") << "Lab_Get_PatientInfo_RequestForm" << 0 << 0;
        QTest::newRow("request form info") << "Lab_Get_RequestFormInfo" << 0 << 0;
        QTest::newRow("save") << "Lab_SaveRequestForm" << 0 << 0;
        QTest::newRow("clean-up") << "Lab_CleanUp_tbLabRequestForm" << 0 << 0;
        QTest::newRow("results") << "Lab_Get_PatientResults" << 0 << 0;
    }
    void queryPlans() {
        QFETCH(QString, procedure);
        QFETCH(int, fullScans);
        QFETCH(int, lastNameRanges);
        // The statements of a procedure are rows in lab_procedure_steps, so the test can examine
        // exactly the SQL that a call would run.
        const RecordSet steps = m_db->query(
            "SELECT sql FROM Laboratory.lab_procedure_steps WHERE procedure = ? ORDER BY step",
            {procedure});
        // Without this check a misspelled procedure name would give no steps, hence no scans, and
        // the rows that expect 0 would pass.
        QVERIFY(steps.RecordCount() > 0);
        int scans = 0, ranges = 0;
        QStringList plan;
        QStringList materialized; // subqueries of a few rows, read whole by design
        for (int s = 0; s < steps.RecordCount(); ++s) {
            // EXPLAIN QUERY PLAN describes a statement without running it, so the saving and
            // clean-up steps change nothing here. The twelve empty values cover the longest
            // parameter list, that of Lab_SaveRequestForm.
            const RecordSet p =
                m_db->query("EXPLAIN QUERY PLAN " + steps.cell(s, 0), QStringList(12, QString()));
            for (int r = 0; r < p.RecordCount(); ++r) {
                const QString detail = p.cell(r, p.fieldIndex(u"detail"));
                plan << detail;
                // The second word is the name of the subquery. After "MATERIALIZE x", a later
                // "SCAN x" is not counted below, since it reads the small intermediate result and
                // not a table.
                if (detail.startsWith(u"MATERIALIZE "))
                    materialized << detail.section(u' ', 1, 1);
                // Counts each remaining SCAN, including one that walks through a whole index. A
                // lookup by key appears as SEARCH and is not counted.
                if (detail.startsWith(u"SCAN ") &&
                    !materialized.contains(detail.section(u' ', 1, 1)))
                    ++scans;
                // This is the planner's own wording for a range with both ends given. It contains
                // the index and column names, so renaming either one in the schema requires a
                // change here.
                if (detail.contains(
                        u"INDEX ix_tbPatient_LastNameKey (LastNameKey>? AND LastNameKey<?)"))
                    ++ranges;
            }
        }
        // On failure the message shows the plan of all steps, so the step that lost its index can
        // be found at once.
        QVERIFY2(scans == fullScans, qPrintable(plan.join(u'\n')));
        QVERIFY2(ranges == lastNameRanges, qPrintable(plan.join(u'\n')));
    }

    // --- the client: results ------------------------------------------------------------

    void recordSetAccess() {
        // Sorted by code, the rows are HCT, HGB and UA. The steps below rely on that order.
        RecordSet rs = m_db->query("SELECT ExamCode, Unit, RefLow FROM Laboratory.tbLabExam WHERE "
                                   "ExamCode IN ('HGB', 'UA', 'HCT') ORDER BY ExamCode");
        QCOMPARE(rs.RecordCount(), 3); // known before the first row is read
        QCOMPARE(rs.fieldCount(), 3);
        QVERIFY(rs.atStart());
        QCOMPARE(rs.field(0), QStringLiteral("HCT"));
        QCOMPARE(rs.field(u"refLOW"), QStringLiteral("0.37")); // names compare without case
        rs.moveNext();
        QCOMPARE(rs.field(u"ExamCode"), QStringLiteral("HGB"));
        QCOMPARE(rs.field(2), QStringLiteral("120.0"));
        rs.moveNext();
        // UA has no unit. The null is visible through isNull(), while field() turns it into empty
        // text.
        QVERIFY(rs.isNull(1));
        QCOMPARE(rs.field(u"Unit"), QString());
        rs.moveNext();
        QVERIFY(rs.atEnd());
        // Past the last row there is nothing to read, and field() raises an error instead of
        // returning empty text that could pass for a null.
        QVERIFY(errorOf([&] { rs.field(0); }).contains(u"no current row"));
        // The message must name the unknown field even though no row is current at this point.
        QVERIFY(errorOf([&] { rs.field(u"Nope"); }).contains(u"'Nope'"));
        // cell() takes the row as an argument and does not depend on the current one. Three
        // columns have positions 0 to 2, so 3 is the first one outside.
        QVERIFY(errorOf([&] { rs.cell(0, 3); }).contains(u"position 3"));
        // Reaching the end is not final: moveFirst() goes back, and the rows can be read again
        // until close().
        rs.moveFirst();
        QCOMPARE(rs.field(0), QStringLiteral("HCT"));
        rs.close();
        QVERIFY(!rs.isOpen());
        // After close() the result behaves like an empty one, so a loop that runs until atEnd()
        // stops at once.
        QCOMPARE(rs.RecordCount(), 0);
        QVERIFY(rs.atEnd());

        // No rows: the columns are still there.
        const RecordSet empty = m_db->query("SELECT ExamCode FROM Laboratory.tbLabExam WHERE 0");
        QCOMPARE(empty.RecordCount(), 0);
        QCOMPARE(empty.fieldNames(), QStringList{"ExamCode"});
        QVERIFY(empty.atEnd());
        // A procedure that returns nothing gives an empty result without columns.
        const RecordSet none = m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {"X"});
        // The number of columns tells the two kinds of empty result apart: 1 for the search above
        // that found nothing, 0 for a procedure without a result set.
        QCOMPARE(none.fieldCount(), 0);
        QCOMPARE(none.RecordCount(), 0);
    }

    void manyRowsAndLongText() {
        const QString longText = QString(10000, u'Ñ') + QStringLiteral("end");
        // A temporary table belongs to the connection that made it, so it disappears with the
        // connection and the database files are left alone.
        m_db->execute("CREATE TEMP TABLE big (n INTEGER, t TEXT)");
        // The recursive part counts from 1 to 20,000. Each third row gets a null, and the others
        // get five Ñ followed by their number, so a row that is lost or out of place shows up in
        // its text.
        m_db->execute("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < "
                      "20000) INSERT INTO big SELECT n, CASE WHEN n % 3 = 0 THEN NULL ELSE ? || n "
                      "END FROM c",
                      {longText.left(5)});
        RecordSet rs = m_db->query("SELECT n, t FROM big ORDER BY n");
        QCOMPARE(rs.RecordCount(), 20000);
        // Positions start at 0, so row 19999 holds n = 20000. Row 2 holds n = 3, which is
        // divisible by three and therefore null, and row 3 holds n = 4 with the text ÑÑÑÑÑ4.
        QCOMPARE(rs.cell(19999, 0), QStringLiteral("20000"));
        QVERIFY(rs.cellIsNull(2, 1));
        QCOMPARE(rs.cell(3, 1), longText.left(5) + QStringLiteral("4"));
        // Sends 10,003 characters out as a bound value and back, so a length limit in either
        // direction would show.
        QCOMPARE(m_db->query("SELECT ?", {longText}).cell(0, 0), longText);
    }

    // --- the client: procedures by name and their errors -----------------------------------

    void procedureNames_data() {
        // Lists the spellings that must all lead to the same procedure: with or without the
        // database, with dbo or an empty owner, in brackets and in any case.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("db..name") << "Laboratory..Lab_Get_PatientInfo" << true;
        QTest::newRow("db.dbo.name") << "Laboratory.dbo.Lab_Get_PatientInfo" << true;
        QTest::newRow("db.name") << "Laboratory.Lab_Get_PatientInfo" << true;
        QTest::newRow("bare name") << "Lab_Get_PatientInfo" << true;
        QTest::newRow("other case") << "LABORATORY..lab_get_patientinfo" << true;
        QTest::newRow("brackets") << "[Laboratory].[dbo].[Lab_Get_PatientInfo]" << true;
        QTest::newRow("missing procedure") << "Laboratory..sp_NoSuchThing" << false;
        // Patient_Data is a known database but holds no procedures. The lookup has to respect the
        // database given and not fall back to Laboratory.
        QTest::newRow("database without procedures")
            << "Patient_Data..Lab_Get_PatientInfo" << false;
        QTest::newRow("unknown database") << "Nowhere..Lab_Get_PatientInfo" << false;
        QTest::newRow("not a name") << "Lab_Get_PatientInfo; DROP TABLE x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void procedureNames() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        // The procedure takes one argument, so a name that is found also runs without an error. An
        // error can then only come from the name.
        const QString error = errorOf([&] { m_db->callProcedure(name, {"1001"}); });
        if (found) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            // The message repeats the name just as the caller wrote it, the empty name and the one
            // with a semicolon included. A text that is not a name is thus reported as not found
            // instead of being run.
            QCOMPARE(error, QStringLiteral("Could not find stored procedure '%1'.").arg(name));
        }
    }

    void wrongParameterCount_data() {
        // The procedure takes five arguments. The rows give it two, none and six, so both sides of
        // the right number are covered.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("too few") << QStringList{"a", "b"};
        QTest::newRow("none") << QStringList{};
        QTest::newRow("too many") << QStringList(6, QStringLiteral("x"));
    }
    void wrongParameterCount() {
        QFETCH(QStringList, args);
        const QString error =
            errorOf([&] { m_db->callProcedure("Laboratory..sp_LabLoadPatients_WithExam2", args); });
        // The name in the message is the bare one, although the call gave the database too. Both
        // numbers are stated, for example 5 expected and 2 supplied.
        QCOMPARE(error, QStringLiteral("Procedure or function 'sp_LabLoadPatients_WithExam2' "
                                       "expects 5 parameters, %1 were supplied.")
                            .arg(args.size()));
    }

    // A procedure whose second statement fails leaves nothing of its first.
    void failingStepLeavesNoChange() {
        // A procedure is data: one row with its name and parameter list, and one row for each
        // step. Inserting such rows is enough to make it callable by name.
        m_db->execute("INSERT INTO Laboratory.lab_procedures VALUES ('test_half', 'Code')");
        // The first step adds a section and the second raises all print counts. The third adds
        // HEMA, which already exists, and so breaks the unique key. The doubled apostrophes are
        // quotes inside a quoted text, and @Code is filled from the call's argument.
        m_db->execute(
            "INSERT INTO Laboratory.lab_procedure_steps (procedure, step, sql) VALUES "
            "('test_half', 1, 'INSERT INTO Laboratory.tbLabSection VALUES (@Code, ''X'')'),"
            "('test_half', 2, 'UPDATE Laboratory.tbLabRequestDetail SET PrintCount = PrintCount + "
            "1'),"
            "('test_half', 3, 'INSERT INTO Laboratory.tbLabSection VALUES (''HEMA'', ''again'')')");
        const QString error = errorOf([&] { m_db->callProcedure("test_half", {"NEW"}); });
        QVERIFY2(error.contains(u"UNIQUE"), qPrintable(error));
        QCOMPARE(count(*m_db, "Laboratory.tbLabSection WHERE SectionCode = 'NEW'"), 0);
        // The highest print count in the fixture is 2, on slip 5005. Had the second step stayed,
        // those details would now be at 3, so finding none above 2 shows that it was undone.
        QCOMPARE(count(*m_db, "Laboratory.tbLabRequestDetail WHERE PrintCount > 2"), 0);

        // Inside the caller's own transaction only the procedure's part is undone.
        m_db->execute("BEGIN");
        m_db->execute("INSERT INTO Laboratory.tbLabSection VALUES ('KEEP', 'KEPT')");
        // The procedure now fails inside a transaction it did not open. Rolling back everything
        // would also lose KEEP and leave the COMMIT below without a transaction to end.
        QVERIFY(!errorOf([&] { m_db->callProcedure("test_half", {"NEW"}); }).isEmpty());
        m_db->execute("COMMIT");
        QCOMPARE(count(*m_db, "Laboratory.tbLabSection WHERE SectionCode = 'KEEP'"), 1);
        QCOMPARE(count(*m_db, "Laboratory.tbLabSection WHERE SectionCode = 'NEW'"), 0);

        // And the connection is usable afterwards.
        QCOMPARE(m_db->callProcedure("Lab_Get_PatientInfo", {"1001"}).RecordCount(), 1);
    }

    // Another program holds the write lock: a writing procedure waits CommandTimeout, then
    // fails with a clear description; readers are not held up; after the lock is gone the
    // same call succeeds.
    void lockedDatabase() {
        // The extra procedure has to be registered before the lock is taken, because inserting it
        // is itself a write.
        m_db->execute("INSERT INTO Laboratory.lab_procedures VALUES ('test_read_write', 'Code')");
        m_db->execute(
            "INSERT INTO Laboratory.lab_procedure_steps (procedure, step, sql) VALUES "
            "('test_read_write', 1, 'SELECT count(*) FROM Laboratory.tbLabSection'),"
            "('test_read_write', 2, 'INSERT INTO Laboratory.tbLabSection VALUES (@Code, ''X'')')");
        // One second keeps the test short; the default is 120, as connectionSettings() checks.
        m_db->setCommandTimeout(1);
        // Opens the file directly through the SQLite library, so this handle stands for another
        // program and shares nothing with m_db.
        sqlite3* other = nullptr;
        QCOMPARE(
            sqlite3_open(QDir(m_folder->path()).filePath("laboratory.sqlite").toUtf8(), &other),
            SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first change. The table
        // has no database prefix here, since laboratory.sqlite is the main database of this
        // handle.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM tbLabRequestForm;", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);

        const QStringList save = {"LB", "HGB", "1", "E1", "5001", "", "", "", "", "", "", ""};
        QElapsedTimer waited;
        waited.start();
        const QString error = errorOf([&] { m_db->callProcedure("Lab_SaveRequestForm", save); });
        // Checks for 900 ms and not the full second, which leaves room for small differences
        // between the timers. Failing at once would show that the timeout was not applied.
        QVERIFY2(waited.elapsed() >= 900, "the call did not wait for the lock");
        QVERIFY2(error.contains(u"locked") && error.contains(u"1 seconds"), qPrintable(error));
        // Reading works while the lock is held, and the state is still N, so the save that timed
        // out has not raised the print count.
        QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "1"}).field(11),
                 QStringLiteral("N"));
        // E1 has no form rows, yet the clean-up is refused as well: a writing statement needs the
        // lock whether or not it finds anything to delete.
        QVERIFY(errorOf([&] {
                    m_db->callProcedure("Lab_CleanUp_tbLabRequestForm", {"E1"});
                }).contains(u"locked"));

        // A procedure that reads before it writes waits as well (SQLite does not wait for a
        // lock it is asked to upgrade to inside a transaction that has already read).
        waited.restart();
        // The procedure's first step reads and its second writes. The time is measured again from
        // zero, so the wait of the earlier call cannot count for this one.
        const QString readWrite = errorOf([&] { m_db->callProcedure("test_read_write", {"NEW"}); });
        QVERIFY2(waited.elapsed() >= 900, "the call did not wait for the lock");
        QVERIFY2(readWrite.contains(u"locked"), qPrintable(readWrite));

        // Ending the other transaction releases the lock. The same arguments must now succeed on
        // the same connection, so a timeout leaves it usable, and the state moves to Y.
        QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        QCOMPARE(errorOf([&] { m_db->callProcedure("Lab_SaveRequestForm", save); }), QString());
        QCOMPARE(m_db->callProcedure("Lab_Get_RequestFormInfo", {"1001", "5001", "1"}).field(11),
                 QStringLiteral("Y"));
    }

    void unicodeCaseFunctions() {
        // SQLite's built-in versions change only ASCII letters, so the expected results need
        // functions that know the accented ones too. A null argument has to stay null and not
        // become empty text.
        RecordSet rs = m_db->query("SELECT upper('peña ñandú é'), lower('ÑÁÉ'), upper(NULL)");
        QCOMPARE(rs.cell(0, 0), QStringLiteral("PEÑA ÑANDÚ É"));
        QCOMPARE(rs.cell(0, 1), QStringLiteral("ñáé"));
        QVERIFY(rs.cellIsNull(0, 2));
    }

    void objectNameMapping_data() {
        // The rule is that ".." and ".dbo." become a single dot between names, while quoted texts
        // and comments stay as they are.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("db..table") << "select * from Patient_Data..tbHospitalInfo"
                                   << "select * from Patient_Data.tbHospitalInfo";
        QTest::newRow("db.dbo.table") << "select * from Laboratory.dbo.tbLabExam"
                                      << "select * from Laboratory.tbLabExam";
        QTest::newRow("quoted text untouched") << "select 'a..b' from x..y"
                                               << "select 'a..b' from x.y";
        // The apostrophe in the comment must not open a quoted text. If it did, the rest of the
        // statement would count as quoted and the table name would keep its two dots.
        QTest::newRow("apostrophe in a comment")
            << "-- the patient's table\nselect * from Patient_Data..tbPatient"
            << "-- the patient's table\nselect * from Patient_Data.tbPatient";
        // Two things at once: the dots inside the comment stay, and its apostrophe does not hide
        // the name that follows it.
        QTest::newRow("block comment") << "/* it's a..b */ select 1 from a..b"
                                       << "/* it's a..b */ select 1 from a.b";
        // Only two minus signs start a comment. If a single one did, the name after it would be
        // left unchanged.
        QTest::newRow("minus sign") << "select 5 - 3 from a..b"
                                    << "select 5 - 3 from a.b";
    }
    void objectNameMapping() {
        QFETCH(QString, sql);
        QFETCH(QString, mapped);
        // The mapping is a static function on text alone, so it is tested without sending anything
        // to the database.
        QCOMPARE(Connection::mapObjectNames(sql), mapped);
    }

    // --- the client: opening a data folder ------------------------------------------------

    void badDataFolders_data() {
        // The kind tells the test how to spoil the folder. An empty second column means that the
        // message has to name the folder itself.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named"); // what the message has to name
        QTest::newRow("missing folder") << "missing"
                                        << "";
        QTest::newRow("empty folder") << "empty"
                                      << "laboratory.sqlite";
        QTest::newRow("a file, not a folder") << "file"
                                              << "";
        QTest::newRow("empty database file") << "zero"
                                             << "laboratory.sqlite";
        QTest::newRow("corrupt database file") << "corrupt"
                                               << "patient_data.sqlite";
        QTest::newRow("not a laboratory database") << "foreign"
                                                   << "";
        QTest::newRow("unreadable database file") << "unreadable"
                                                  << "laboratory.sqlite";
    }
    void badDataFolders() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QTemporaryDir tmp;
        // The folder is a path inside the temporary directory and does not exist yet, so the
        // "missing" case is ready without further work.
        QString folder = tmp.filePath("data");
        if (kind == u"missing") {
            // nothing
        } else if (kind == u"file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (kind != u"empty") {
                // Copies the two database files of a working folder, so each of the later kinds
                // has exactly one thing wrong. The source object lives only in this block; the
                // copies stay.
                labtest::TempDataFolder real;
                for (const char* db : {"laboratory.sqlite", "patient_data.sqlite"})
                    QVERIFY(QFile::copy(QDir(real.path()).filePath(db), QDir(folder).filePath(db)));
            }
            const QString lab = QDir(folder).filePath("laboratory.sqlite");
            const QString patients = QDir(folder).filePath("patient_data.sqlite");
            if (kind == u"zero") {
                // Opening with Truncate already empties the file. SQLite takes a file of zero
                // bytes for a new, empty database, so opening it is no error in itself and the
                // content has to be checked.
                QFile f(lab);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            } else if (kind == u"corrupt") {
                // Here the patient file is damaged while the laboratory file is intact, so the
                // second file must be checked as well. The 8192 equal bytes do not start with
                // SQLite's header.
                QFile f(patients);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QByteArray(8192, 'G'));
            } else if (kind == u"foreign") {
                // Puts a valid SQLite database in place of the laboratory one, with a single
                // unrelated table. The file opens without trouble, so only a look at its tables
                // can reject it.
                QFile::remove(lab);
                sqlite3* db = nullptr;
                sqlite3_open(lab.toUtf8(), &db);
                sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            } else if (kind == u"unreadable") {
                // File permissions do not stop root from reading, so as root this case could not
                // fail in the expected way and is skipped.
                if (::geteuid() == 0)
                    QSKIP("root reads every file");
                QFile::setPermissions(lab, QFileDevice::WriteOwner);
            }
        }
        // Taken just before the attempt, because the connection from init() is already on the
        // list. The comparison at the end is therefore with this list and not with an empty one.
        const QStringList before = QSqlDatabase::connectionNames();
        const QString error = errorOf([&] { Connection::openEmbedded(folder); });
        QVERIFY2(!error.isEmpty(), "the folder was accepted");
        // Works out the path the message must contain: the named file inside the folder, or the
        // folder itself. It is cleaned on the way into the comparison, so the message has to show
        // the cleaned form.
        const QString path = named.isEmpty() ? folder : QDir(folder).filePath(named);
        QVERIFY2(error.contains(QDir::cleanPath(path)), qPrintable(error));
        // A failed open leaves no connection behind.
        QCOMPARE(QSqlDatabase::connectionNames(), before);
    }

    void connectionSettings() {
        // These are the values of a connection straight from init(). The timeout is 120 here
        // because the change in lockedDatabase() applied to its own connection only.
        QCOMPARE(m_db->DefaultDatabase(), QStringLiteral("LABORATORY"));
        QCOMPARE(m_db->CommandTimeout(), 120);
        QCOMPARE(m_db->CursorLocation(), Connection::adUseClient);
        QVERIFY(m_db->ConnectionString().contains(QDir::cleanPath(m_folder->path())));
        QCOMPARE(m_db->backend(), Connection::Backend::Embedded);
    }

    // A password in the ODBC connection string never reaches a message or the connection
    // string shown, not even a braced one holding ';'.
    void odbcPasswordNeverShown() {
        // The driver does not exist, so the attempt fails without needing a server. In an ODBC
        // string a braced value may contain semicolons, and a doubled closing brace stands for one
        // brace within it. Code that cuts the string at each semicolon would hide the first piece
        // of the password and show the rest.
        const QString error = errorOf([] {
            Connection::openOdbc("DRIVER={No Such Driver};SERVER=db1;UID=lab;"
                                 "PWD={se;cr}}et};DATABASE=Laboratory",
                                 true);
        });
        QVERIFY(!error.isEmpty());
        // Looks for pieces from the start, the middle and the end of the value, so a password
        // hidden only in part is noticed too.
        QVERIFY2(!error.contains(u"se;") && !error.contains(u"cr}") && !error.contains(u"et}"),
                 qPrintable(error));
        // The message has to stay useful: server and database remain readable, one before and one
        // after the password, so dropping the whole string is not enough.
        QVERIFY2(error.contains(u"SERVER=db1") && error.contains(u"DATABASE=Laboratory"),
                 qPrintable(error));
    }
};

// Supplies a main() with a core application and no graphical interface, so the tests run without a
// display. The include below brings in the code that moc generates for Q_OBJECT, which is needed
// here because the class is declared in a source file.
QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
