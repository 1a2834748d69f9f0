/*
 * Fills a freshly created pair of SQLite files, patient_data.sqlite and laboratory.sqlite, with
 * invented hospital data. runSeeder builds a Seeder, which opens both files through Db, reads the
 * exam catalogue and then walks down from patient to encounter to laboratory request to result,
 * with an occasional crossmatch. Variation comes from one seeded Random, so adding, removing or
 * moving a draw changes the data after it. Record numbers come from counters in Seeder that start
 * at zero, which is why the tables must be empty at the start. Search indexes are dropped before
 * the bulk insert and rebuilt after the commits.
 */
#include "Seeder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <array>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace lab::admin {

namespace {

// --- deterministic random numbers (splitmix64) ------------------------------------------

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    std::uint64_t next() {
        // The state only moves on by a fixed step; the lines below scramble a copy of it. The
        // sequence therefore depends on nothing but the starting state.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and always below 1, so chance(0) is never true and chance(1) always is.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // Every entry is equally likely, so an entry is made more frequent by listing it twice. One
    // call uses one draw.
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& a) {
        return a[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    std::uint64_t m_state;
};

// --- the names and places of the demo hospital --------------------------------------------

struct Weighted {
    const char* text;
    // Relative share, not a percentage; computeWeights() adds up the total, so entries can be
    // added or changed freely as long as the weights are not negative and their sum is positive.
    int weight;
};

// Common Filipino last names come often (duplicates on purpose), names with Ñ and accents
// less so.
constexpr std::array kLastNames = {
    Weighted{"SANTOS", 60},    Weighted{"REYES", 55},       Weighted{"CRUZ", 50},
    Weighted{"DELA CRUZ", 45}, Weighted{"GARCIA", 45},      Weighted{"BAUTISTA", 35},
    Weighted{"MENDOZA", 35},   Weighted{"OCAMPO", 25},      Weighted{"TORRES", 25},
    Weighted{"TOMAS", 20},     Weighted{"ANDRADE", 15},     Weighted{"CASTILLO", 20},
    Weighted{"FLORES", 25},    Weighted{"VILLANUEVA", 25},  Weighted{"RAMOS", 30},
    Weighted{"CASTRO", 20},    Weighted{"RIVERA", 20},      Weighted{"AQUINO", 20},
    Weighted{"NAVARRO", 15},   Weighted{"SALAZAR", 15},     Weighted{"MERCADO", 15},
    Weighted{"DE LEON", 20},   Weighted{"DEL ROSARIO", 20}, Weighted{"SORIANO", 15},
    Weighted{"AGUILAR", 15},   Weighted{"PASCUAL", 15},     Weighted{"GONZALES", 20},
    Weighted{"LOPEZ", 20},     Weighted{"DIZON", 15},       Weighted{"MANALO", 10},
    Weighted{"MACARAEG", 8},   Weighted{"SISON", 10},       Weighted{"PEÑA", 15},
    Weighted{"MUÑOZ", 10},     Weighted{"NUÑEZ", 10},       Weighted{"IBAÑEZ", 10},
    Weighted{"CASTAÑEDA", 10}, Weighted{"ZUÑIGA", 6},       Weighted{"DE LA PEÑA", 6},
    Weighted{"PEÑAFLOR", 6},   Weighted{"ÁLVAREZ", 6},      Weighted{"BELTRÁN", 4},
    Weighted{"MAGBANUA", 8},   Weighted{"MACAPAGAL", 8},    Weighted{"LACSON", 6},
    Weighted{"TAN", 15},       Weighted{"LIM", 12},         Weighted{"SY", 8},
    Weighted{"VALENZUELA", 8}, Weighted{"ESPIRITU", 6},     Weighted{"DAVID", 10},
    Weighted{"SAMSON", 8},     Weighted{"PANGILINAN", 8},   Weighted{"QUIAMBAO", 4},
};

constexpr std::array kMaleNames = {
    "JUAN",      "JOSE",      "JOSÉ",         "ANTONIO",  "PEDRO",   "ROBERTO",
    "MICHAEL",   "JOHN PAUL", "MARK ANTHONY", "RAMON",    "EDUARDO", "FERDINAND",
    "NIÑO",      "JESUS",     "RODRIGO",      "ERNESTO",  "ARNEL",   "JOMAR",
    "CHRISTIAN", "ÁNGEL",     "BENIGNO",      "EMMANUEL",
};
constexpr std::array kFemaleNames = {
    "MARIA",  "MA. CRISTINA", "ANA",      "ROSARIO",   "JENNIFER", "MARICEL",
    "LIZA",   "CARMELITA",    "ERLINDA",  "REMEDIOS",  "MARÍA",    "CONCEPCIÓN",
    "NIÑA",   "MARIBEL",      "GLORIA",   "CORAZON",   "JOCELYN",  "KRISTINE",
    "ROWENA", "LEONOR",       "PATRICIA", "ESPERANZA",
};
constexpr std::array kStreets = {
    "RIZAL ST.",     "MABINI ST.",     "BONIFACIO AVE.",   "AGUINALDO HI-WAY", "QUEZON BLVD.",
    "DEL PILAR ST.", "LUNA ST.",       "BURGOS ST.",       "SAMPAGUITA ST.",   "ACACIA LANE",
    "NARRA ST.",     "MAGSAYSAY AVE.", "PEÑAFRANCIA AVE.", "SANTO NIÑO ST.",
};
constexpr std::array kBarangays = {
    "POBLACION", "SAN ISIDRO", "SAN ROQUE",  "STO. NIÑO",  "BAGONG SILANG", "MALANDAY",
    "SAN JOSE",  "STA. CRUZ",  "CONCEPCION", "BAGUMBAYAN", "SAN ANTONIO",   "PARIAN",
};
struct Town {
    const char* zip;
    const char* province;
};
constexpr std::array kTowns = {
    Town{"1100", "QUEZON CITY"},
    Town{"1000", "MANILA"},
    Town{"4103", "IMUS, CAVITE"},
    Town{"4027", "BIÑAN, LAGUNA"},
    Town{"3000", "MALOLOS, BULACAN"},
    Town{"2000", "SAN FERNANDO, PAMPANGA"},
    Town{"4400", "NAGA CITY, CAMARINES SUR"},
    Town{"6000", "CEBU CITY"},
    Town{"5000", "ILOILO CITY"},
    Town{"8000", "DAVAO CITY"},
    Town{"1870", "ANTIPOLO, RIZAL"},
    Town{"4200", "BATANGAS CITY"},
};
// MARRIED stands twice among five entries, so pick() returns it in about 40% of the draws.
constexpr std::array kCivilStatus = {"SINGLE", "MARRIED", "MARRIED", "WIDOWED", "SEPARATED"};
constexpr std::array kRoomClasses = {"WARD", "WARD", "SEMI-PRIVATE", "PRIVATE", "SUITE", "ICU"};
constexpr std::array kPhysicians = {
    "DR. RAMON DELA CRUZ",  "DR. MARIA SANTOS",    "DR. JOSÉ REYES",       "DR. LEONOR GARCIA",
    "DR. ANTONIO BAUTISTA", "DR. CORAZON MENDOZA", "DR. NIÑO PEÑA",        "DR. ERNESTO TAN",
    "DR. PATRICIA LIM",     "DR. BENIGNO AQUINO",  "DR. GLORIA CASTAÑEDA", "DR. RODRIGO FLORES",
};
constexpr std::array kMedTechs = {
    "J. DELA CRUZ, RMT",  "M. SANTOS, RMT", "A. PEÑA, RMT",
    "R. VILLANUEVA, RMT", "K. TAN, RMT",    "L. MUÑOZ, RMT",
};
constexpr std::array kRemarks = {"FASTING", "FOR FOLLOW-UP", "REPEAT TEST", "PRE-OP",
                                 "NPO SINCE MIDNIGHT"};
// Holds the two spellings of one group: text goes into the crossmatch tables, typing is the
// wording of the typing result.
struct BloodGroup {
    const char* text;
    const char* typing;
    int weight;
};
constexpr std::array kBloodGroups = {
    BloodGroup{"O+", "O POSITIVE", 45}, BloodGroup{"A+", "A POSITIVE", 22},
    BloodGroup{"B+", "B POSITIVE", 25}, BloodGroup{"AB+", "AB POSITIVE", 5},
    BloodGroup{"O-", "O NEGATIVE", 1},  BloodGroup{"A-", "A NEGATIVE", 1},
    BloodGroup{"B-", "B NEGATIVE", 1},
};
constexpr std::array kComponents = {"PACKED RED BLOOD CELLS", "PACKED RED BLOOD CELLS",
                                    "WHOLE BLOOD", "FRESH FROZEN PLASMA", "PLATELET CONCENTRATE"};

// Text results of the exams that are not read as numbers.
const char* textResult(const std::string& exam, Random& rng) {
    // Each exam code known here uses exactly one draw, whichever text comes out.
    if (exam == "UA")
        return rng.chance(0.8) ? "YELLOW, CLEAR, PUS CELLS 0-2/HPF, RBC 0-1/HPF"
                               : "AMBER, HAZY, PUS CELLS 10-15/HPF, BACTERIA MANY";
    if (exam == "FECA")
        return rng.chance(0.85) ? "BROWN, FORMED, NO OVA OR PARASITE SEEN"
                                : "YELLOW, WATERY, ASCARIS LUMBRICOIDES OVA SEEN";
    if (exam == "PT")
        return rng.chance(0.7) ? "NEGATIVE" : "POSITIVE";
    if (exam == "HBSAG")
        return rng.chance(0.93) ? "NONREACTIVE" : "REACTIVE";
    if (exam == "NS1" || exam == "TYPH")
        return rng.chance(0.8) ? "NEGATIVE" : "POSITIVE";
    if (exam == "GS")
        return rng.chance(0.5) ? "NO MICROORGANISM SEEN" : "GRAM POSITIVE COCCI IN CLUSTERS";
    if (exam == "CS")
        return rng.chance(0.6) ? "NO GROWTH AFTER 48 HOURS"
                               : "STAPHYLOCOCCUS AUREUS, SENSITIVE TO OXACILLIN";
    // Fallback for an exam without numeric bounds whose code is not listed above; it uses no draw.
    return "SEE REMARKS";
}

// --- dates: minutes since 2022-01-01 00:00 --------------------------------------------------

constexpr std::int64_t kMinutesPerDay = 24 * 60;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Moves day 0 to 0000-03-01. With years that start in March the leap day is the last day of
    // the year, so the month arithmetic below needs no leap year case.
    z += 719468;
    // An era is 400 years or 146097 days, after which the calendar repeats. Division truncates
    // towards zero, so negative values are shifted first to round down.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era, 0 to 399. The corrections take out the leap days so that a plain
    // division by 365 works.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. For 18993 the steps give era 5, doe 7976, yoe 21, doy 306 and
    // mp 10, which becomes day 1, month 1 and, with the carry below, year 2022.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that began before them, so they need one
    // year added.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
constexpr std::int64_t kEpoch2022 = 18993; // 2022-01-01 in days since 1970-01-01

// Turns minutes since the start of 2022 into sortable text: 1830 is one day and 390 minutes, so
// "2022-01-02 06:30:00". The argument must not be negative, because the remainder would then be
// negative as well.
std::string stamp(std::int64_t minutes) {
    int y, m, d;
    civilFromDays(kEpoch2022 + minutes / kMinutesPerDay, y, m, d);
    const int hm = static_cast<int>(minutes % kMinutesPerDay);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", y, m, d, hm / 60, hm % 60);
    return buf;
}
std::string dateOnly(std::int64_t daysSince1970) {
    int y, m, d;
    civilFromDays(daysSince1970, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The format must take exactly one long long, as in "%09lld". Results longer than 31 characters
// would be cut off.
std::string number(const char* format, std::int64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, static_cast<long long>(n));
    return buf;
}

// --- SQLite helpers -------------------------------------------------------------------------

class Db {
public:
    // Opens an existing file only. A throw from here skips the destructor, so the failure path has
    // to release the handle by itself.
    explicit Db(const QString& path) : m_path(path) {
        if (!QFile::exists(path))
            throw AdminError(QStringLiteral("The database %1 does not exist.").arg(path));
        const QByteArray p = path.toUtf8();
        // Without the create flag SQLite does not make a new empty file, even if the file
        // disappears after the check above.
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close. SQLite
            // usually hands out a handle even when opening fails, and that handle still has to be
            // closed.
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw AdminError(
                QStringLiteral("The database %1 cannot be opened: %2").arg(path, message));
        }
        // Waits up to 10 seconds for a lock held by another connection before a call fails as
        // busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Db() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        for (sqlite3_stmt* st : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    // A copy would finalize the same statements and close the same connection a second time.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one or more statements separated by semicolons, which lets run() pass a whole index
    // script. Rows are ignored and the first error stops the script.
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied into a QString before SQLite's buffer is freed. Freeing a null
            // message is harmless.
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            throw AdminError(QStringLiteral("%1: %2").arg(m_path, text));
        }
    }
    // Returns the first column of the first row, or 0 when there is no row. The statement stays in
    // m_statements until the Db goes away, so this suits a few queries per run, not a loop.
    std::int64_t scalar(const char* sql) {
        sqlite3_stmt* st = prepare(sql);
        std::int64_t v = 0;
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        return v;
    }
    // The Db keeps ownership of the returned statement; callers must not finalize it. The
    // persistent flag tells SQLite that the statement will be kept and reused many times.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw AdminError(
                QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
        m_statements.push_back(st);
        return st;
    }
    // For statements that return no rows. The reset makes the statement ready for the next row but
    // keeps its bindings, so callers bind every parameter again each time; a skipped one would
    // repeat the previous value or point to text that is gone.
    void run(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE)
            throw AdminError(
                QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
        sqlite3_reset(st);
    }
    // Drops the search indexes (ix_...) and returns nothing; they are rebuilt from the
    // index script afterwards.
    void dropSearchIndexes() {
        // Names are collected before anything is dropped, because SQLite refuses to drop an index
        // while a SELECT on the same connection is still being stepped.
        std::vector<std::string> names;
        // An underscore in LIKE matches any character, so it is escaped to mean itself. The prefix
        // also leaves out the sqlite_autoindex_ entries behind primary keys and unique
        // constraints, which cannot be dropped.
        sqlite3_stmt* st = prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                                   "LIKE 'ix\\_%' ESCAPE '\\'");
        while (sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_reset(st);
        for (const std::string& n : names)
            exec("DROP INDEX \"" + n + "\"");
    }
    sqlite3* get() const { return m_db; }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

// Binds text (nullptr: NULL). The text must live until the statement has run.
void text(sqlite3_stmt* st, int i, const char* v) {
    if (v)
        sqlite3_bind_text(st, i, v, -1, SQLITE_STATIC);
    else
        sqlite3_bind_null(st, i);
}
// SQLite keeps only a pointer to the characters, so do not pass a temporary string such as the
// direct result of number() or stamp(); store it in a local that outlives run(). Literals and
// nullptr choose the overload above.
void text(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// Reads from the Qt resources built into the program, so no script file is needed on disk.
QString script(const QString& name) {
    QFile f(QStringLiteral(":/schema/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AdminError(
            QStringLiteral("The schema script %1 is missing from this build.").arg(name));
    return QString::fromUtf8(f.readAll());
}

struct Exam {
    std::string code;
    std::string section;
    std::string unit;
    std::string range;
    // True only if the catalogue has both bounds. Otherwise low and high are just 0 and result()
    // takes a text instead.
    bool numeric = false;
    double low = 0;
    double high = 0;
};

// A laboratory section that has at least one exam; loadCatalogue() leaves out empty ones, and
// request() relies on that when it takes a remainder by the number of exams.
struct Section {
    std::string code;
    int weight;
    std::vector<int> exams; // positions in the exam list
};

class Seeder {
public:
    Seeder(const QString& folder, std::uint64_t seed)
        : m_patients(QDir(folder).filePath(QStringLiteral("patient_data.sqlite"))),
          m_lab(QDir(folder).filePath(QStringLiteral("laboratory.sqlite"))), m_rng(seed) {}

    // The order matters. Both emptiness checks and the catalogue come before the first write, so
    // those errors leave the files as they were. The weights must be summed before the first
    // patient, because below() cannot take 0.
    SeedSummary run(std::int64_t patients) {
        if (m_patients.scalar("SELECT count(*) FROM tbPatient") > 0 ||
            m_lab.scalar("SELECT count(*) FROM tbLabRequest") > 0)
            throw AdminError(QStringLiteral("The data folder already holds patients; seed a "
                                            "freshly created one."));
        loadCatalogue();
        for (Db* db : {&m_patients, &m_lab}) {
            // SQLite does not change the journal mode or the synchronous setting inside a
            // transaction, so both come before BEGIN. Without a journal, a transaction that fails
            // halfway cannot be rolled back, and the files then have to be created again.
            db->exec("PRAGMA journal_mode = OFF");
            db->exec("PRAGMA synchronous = OFF");
            // A negative size is in KiB: 131072 KiB are 128 MiB of page cache for each file.
            db->exec("PRAGMA cache_size = -131072");
            db->dropSearchIndexes();
            db->exec("BEGIN");
        }
        prepareStatements();
        insertHospital();
        computeWeights();
        // All patients go into one transaction per file; a commit for each row would be far
        // slower.
        for (std::int64_t i = 0; i < patients; ++i)
            patient(i);
        m_patients.exec("COMMIT");
        m_lab.exec("COMMIT");
        // Building an index once over finished tables costs much less than updating it at every
        // insert.
        m_patients.exec(script(QStringLiteral("patient_data_indexes.sql")).toStdString());
        m_lab.exec(script(QStringLiteral("laboratory_indexes.sql")).toStdString());
        for (Db* db : {&m_patients, &m_lab}) {
            // WAL mode is stored in the file and stays on for later connections. The synchronous
            // setting holds only for this connection.
            db->exec("PRAGMA journal_mode = WAL");
            db->exec("PRAGMA synchronous = FULL");
        }
        return m_summary;
    }

private:
    void loadCatalogue() {
        // The fixed order gives each exam the same position on every run, which keeps the draws of
        // a seed tied to the same exams. Missing units and ranges are read as '' because a
        // std::string cannot be built from a null pointer.
        sqlite3_stmt* st = m_lab.prepare(
            "SELECT e.ExamCode, e.SectionCode, coalesce(e.Unit, ''), "
            "coalesce(e.ReferenceRange, ''), e.RefLow IS NOT NULL AND e.RefHigh IS NOT NULL, "
            "coalesce(e.RefLow, 0), coalesce(e.RefHigh, 0) FROM tbLabExam e ORDER BY e.ExamCode");
        while (sqlite3_step(st) == SQLITE_ROW) {
            Exam e;
            e.code = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            e.section = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            e.unit = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            e.range = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            e.numeric = sqlite3_column_int(st, 4) != 0;
            e.low = sqlite3_column_double(st, 5);
            e.high = sqlite3_column_double(st, 6);
            m_exams.push_back(e);
        }
        sqlite3_reset(st);
        // Shares for ordinary requests, 100 in total if every section has exams. If one is left
        // out, the others share its part in proportion.
        const std::array<std::pair<const char*, int>, 5> weights = {
            std::pair{"HEMA", 35}, {"CHEM", 35}, {"CM", 15}, {"SERO", 9}, {"MICRO", 6}};
        for (const auto& [code, weight] : weights) {
            Section s{code, weight, {}};
            for (std::size_t i = 0; i < m_exams.size(); ++i)
                if (m_exams[i].section == code)
                    s.exams.push_back(static_cast<int>(i));
            if (!s.exams.empty())
                m_sections.push_back(s);
        }
        // Looks for the blood typing exam in the whole catalogue, whatever its section. The
        // position stays -1 if there is none, and crossmatch() then skips the typing.
        for (std::size_t i = 0; i < m_exams.size(); ++i)
            if (m_exams[i].code == "ABORH")
                m_typingExam = static_cast<int>(i);
        // Also reached when exams exist but none belongs to the five sections above.
        if (m_sections.empty())
            throw AdminError(QStringLiteral("The exam catalogue is empty."));
    }

    // Prepared once and reused for every row. The parameter numbers must match the positions bound
    // in patient(), encounter(), request(), result() and crossmatch().
    void prepareStatements() {
        m_insPatient = m_patients.prepare(
            "INSERT INTO tbPatient (HospNum, LastName, FirstName, MiddleName, LastNameKey, Sex, "
            "BirthDate, CivilStatus, HouseStreet, Barangay, ZipCode, Province) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        m_insAdmission = m_patients.prepare(
            "INSERT INTO tbAdmission (AdmNum, HospNum, AdmissionDate, DischargeDate, RoomID, "
            "RoomClass, Physician) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        m_insVisit = m_patients.prepare(
            "INSERT INTO tbOutPatientVisit (VisitNum, HospNum, VisitDate, IsCash, Physician) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        m_insRequest = m_lab.prepare(
            "INSERT INTO tbLabRequest (CSNumber, AdmNum, HospNum, PatientName, ORNumber, "
            "RequestDate, SectionCode, Physician, DialysisCode, TransplantCode) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        m_insDetail = m_lab.prepare(
            "INSERT INTO tbLabRequestDetail (RequestDetailID, CSNumber, ExamCode, Priority, "
            "Remarks, PrintCount) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        m_insResult = m_lab.prepare(
            "INSERT INTO tbLabResult (RequestDetailID, Result, Unit, ReferenceRange, Flag, "
            "ResultDate, PerformedBy) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        m_insCrossmatch =
            m_lab.prepare("INSERT INTO tbCrossmatchRequest (RequestNum, CSNumber, AdmNum, HospNum, "
                          "PatientName, RequestDate, BloodGroup, Component, Physician) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        m_insUnit =
            m_lab.prepare("INSERT INTO tbCrossmatchUnit (RequestNum, UnitNumber, DonorNumber, "
                          "DonorBloodGroup, Result, PerformedBy, CrossmatchDate) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    }

    void insertHospital() {
        m_patients.exec(
            "INSERT INTO tbHospitalInfo (Company, address1, Title, TinNo, mtsservername) VALUES "
            "('SAN LORENZO RUIZ GENERAL HOSPITAL', '123 AGUINALDO HI-WAY, IMUS, CAVITE', "
            "'DEPARTMENT OF PATHOLOGY AND LABORATORY MEDICINE', '000-123-456-000', 'LABSERVER')");
    }

    void computeWeights() {
        // The keys are stored in table order, so an index from lastName() fits both kLastNames and
        // m_lastKeys.
        for (const auto& w : kLastNames) {
            m_lastTotal += w.weight;
            // The search key: the name upper-cased with full Unicode case mapping.
            m_lastKeys.push_back(QString::fromUtf8(w.text).toUpper().toStdString());
        }
        for (const auto& b : kBloodGroups)
            m_bloodTotal += b.weight;
        for (const auto& s : m_sections)
            m_sectionTotal += s.weight;
    }

    // Draws a number below the total and walks the table, taking off each weight until the rest
    // falls inside an entry. A draw of 65 passes SANTOS (60), leaves 5 and stops at REYES, index
    // 1. Every entry from 0 to the total is covered, so the last return is only a formal end.
    int lastName() {
        int r = m_rng.below(m_lastTotal);
        for (std::size_t i = 0; i < kLastNames.size(); ++i) {
            if (r < kLastNames[i].weight)
                return static_cast<int>(i);
            r -= kLastNames[i].weight;
        }
        return 0;
    }
    // Same walk as lastName(): with a total of 100, a draw of 70 leaves 25 after O+, then 3 after
    // A+, and stops at B+. The reference points into a static table, so Person may keep its
    // address.
    const BloodGroup& bloodGroup() {
        int r = m_rng.below(m_bloodTotal);
        for (const auto& b : kBloodGroups) {
            if (r < b.weight)
                return b;
            r -= b.weight;
        }
        return kBloodGroups[0];
    }
    // The reference points into m_sections, which no longer changes after loadCatalogue().
    const Section& section() {
        int r = m_rng.below(m_sectionTotal);
        for (const auto& s : m_sections) {
            if (r < s.weight)
                return s;
            r -= s.weight;
        }
        return m_sections.front();
    }

    enum class Kind { InPatient, Regular, Cash };

    // What the encounters of one patient share; the laboratory rows repeat the number and name
    // from here, so they agree with the patient row.
    struct Person {
        std::string hospNum;
        std::string name; // LAST, FIRST MIDDLE
        const BloodGroup* blood = nullptr;
    };

    void patient(std::int64_t i) {
        ++m_summary.patients;
        const int k = m_rng.below(100);
        // 36% in-patients, 40% regular out-patients and 24% cash patients. The kind is fixed per
        // patient, so a second encounter has the same kind.
        const Kind kind = k < 36 ? Kind::InPatient : k < 76 ? Kind::Regular : Kind::Cash;
        Person person;
        // The number follows from the loop index and is therefore unique: the first patient gets
        // "000100001", or "000100001T" when paying cash.
        person.hospNum = number(kind == Kind::Cash ? "%09lldT" : "%09lld", 100001 + i);
        person.blood = &bloodGroup();

        const int lastIndex = lastName();
        const char* last = kLastNames[static_cast<std::size_t>(lastIndex)].text;
        const std::string& key = m_lastKeys[static_cast<std::size_t>(lastIndex)];
        const bool male = m_rng.chance(0.5);
        const char* first = m_rng.chance(0.01) ? nullptr
                            : male             ? m_rng.pick(kMaleNames)
                                               : m_rng.pick(kFemaleNames);
        // The middle name comes from the last name table with the same weights; 12% of patients
        // have none.
        const char* middle =
            m_rng.chance(0.12) ? nullptr : kLastNames[static_cast<std::size_t>(lastName())].text;
        person.name = std::string(last) + ", " + (first ? first : "") +
                      (middle ? std::string(" ") + middle : std::string());

        // Born 1935-01-01 .. 2023-12-31 (days since 1970-01-01).
        const std::string birth = dateOnly(-12784 + m_rng.below(32507));
        // The date is made first and the flag only decides whether it is bound. The string has to
        // live in a local in either case, because run() reads it through the bound pointer.
        const bool hasBirth = !m_rng.chance(0.02);
        const char* civil = m_rng.chance(0.05) ? nullptr : m_rng.pick(kCivilStatus);
        const std::string house = number("%lld ", 1 + m_rng.below(999)) + m_rng.pick(kStreets);
        const bool hasHouse = !m_rng.chance(0.05);
        const char* barangay = m_rng.chance(0.04) ? nullptr : m_rng.pick(kBarangays);
        const Town& town = m_rng.pick(kTowns);
        const bool hasZip = !m_rng.chance(0.03);

        sqlite3_stmt* st = m_insPatient;
        text(st, 1, person.hospNum);
        text(st, 2, last);
        text(st, 3, first);
        text(st, 4, middle);
        text(st, 5, key);
        text(st, 6, male ? "M" : "F");
        text(st, 7, hasBirth ? birth.c_str() : nullptr);
        text(st, 8, civil);
        text(st, 9, hasHouse ? house.c_str() : nullptr);
        text(st, 10, barangay);
        text(st, 11, hasZip ? town.zip : nullptr);
        text(st, 12, town.province);
        m_patients.run(st);

        const int encounters = m_rng.chance(0.15) ? 2 : 1;
        for (int e = 0; e < encounters; ++e)
            encounter(person, kind);
    }

    void encounter(const Person& person, Kind kind) {
        // A day from 0 to 1094 and a time from 06:00 to 19:59, so encounters start between
        // 2022-01-01 and 2024-12-30.
        const std::int64_t start =
            m_rng.below(3 * 365) * kMinutesPerDay + 6 * 60 + m_rng.below(14 * 60);
        const char* physician = m_rng.chance(0.03) ? nullptr : m_rng.pick(kPhysicians);
        std::string encNum;
        if (kind == Kind::InPatient) {
            ++m_summary.admissions;
            encNum = number("%010lld", 2200000001 + m_admissions++);
            const std::string admitted = stamp(start);
            // One to ten days plus up to 599 minutes after admission. It is worked out for every
            // admission, but for the 10% still in the hospital NULL is stored.
            const std::string discharged =
                stamp(start + (1 + m_rng.below(10)) * kMinutesPerDay + m_rng.below(600));
            const bool stillIn = m_rng.chance(0.1);
            // Floor 2 to 6 and room 1 to 40: draws of 3 and 11 give 500 + 12, room "512".
            const std::string room =
                number("%lld", (2 + m_rng.below(5)) * 100 + 1 + m_rng.below(40));
            sqlite3_stmt* st = m_insAdmission;
            text(st, 1, encNum);
            text(st, 2, person.hospNum);
            text(st, 3, admitted);
            text(st, 4, stillIn ? nullptr : discharged.c_str());
            text(st, 5, room);
            text(st, 6, m_rng.pick(kRoomClasses));
            text(st, 7, physician);
            m_patients.run(st);
        } else {
            const bool cash = kind == Kind::Cash;
            // Cash and regular visits share one counter, so their digits never coincide even
            // without the prefix.
            encNum = cash ? number("T%09lld", 1 + m_visits++) : number("OP%09lld", 1 + m_visits++);
            if (cash && m_rng.chance(0.3))
                encNum += 'C';
            const std::string visited = stamp(start);
            sqlite3_stmt* st = m_insVisit;
            text(st, 1, encNum);
            text(st, 2, person.hospNum);
            text(st, 3, visited);
            sqlite3_bind_int(st, 4, cash ? 1 : 0);
            text(st, 5, physician);
            m_patients.run(st);
        }

        if (m_rng.chance(0.04))
            return; // registered, but never sent to the laboratory
        // One to three requests: 54% of the encounters have one, 42% two and 4% three.
        const int requests = 1 + (m_rng.chance(0.4) ? 1 : 0) + (m_rng.chance(0.1) ? 1 : 0);
        // The first request falls on the start itself, since r is 0. For r = 2 a draw of 100 gives
        // 2 * 130, so 260 minutes later. Each request draws its own offset, so later ones need not
        // be in time order.
        for (int r = 0; r < requests; ++r)
            request(person, kind, encNum, start + r * (30 + m_rng.below(24 * 60)), physician);
        if (kind == Kind::InPatient && m_rng.chance(0.05))
            crossmatch(person, encNum, start + 60 + m_rng.below(24 * 60), physician);
    }

    // Ordinary requests and crossmatches take their numbers from this one counter, so a CS number
    // is unique in tbLabRequest.
    std::string nextCS() { return number("%09lld", 300000001 + m_requests++); }

    void request(const Person& person, Kind kind, const std::string& encNum, std::int64_t when,
                 const char* physician) {
        ++m_summary.requests;
        const std::string cs = nextCS();
        // Cash requests always have an OR number, regular ones in 60% and in-patient ones in 10%
        // of cases. The draw is made only for the last two kinds.
        const bool hasOR = kind == Kind::Cash || (kind == Kind::Regular && m_rng.chance(0.6)) ||
                           (kind == Kind::InPatient && m_rng.chance(0.1));
        // The counter moves on only when the number is used, so the stored numbers have no gaps.
        const std::string orNum = number("%07lld", 1000001 + m_orNumbers);
        if (hasOR)
            ++m_orNumbers;
        const Section& sec = section();
        const int d = m_rng.below(100);
        const int dialysis = d < 92 ? 0 : d < 96 ? 1 : 2;
        const int transplant = m_rng.chance(0.03) ? 1 : 0;
        const std::string requested = stamp(when);

        sqlite3_stmt* st = m_insRequest;
        text(st, 1, cs);
        text(st, 2, encNum);
        text(st, 3, person.hospNum);
        text(st, 4, person.name);
        text(st, 5, hasOR ? orNum.c_str() : nullptr);
        text(st, 6, requested);
        text(st, 7, sec.code);
        text(st, 8, physician);
        sqlite3_bind_int(st, 9, dialysis);
        sqlite3_bind_int(st, 10, transplant);
        m_lab.run(st);

        // Which exams: 1 to 4 distinct exams of the section.
        const int available = static_cast<int>(sec.exams.size());
        // Never more exams than the section has, and never more than the four places in chosen.
        const int count = std::min(available, 1 + m_rng.below(4));
        int chosen[4];
        // Takes neighbours from a random starting point and wraps around the end. With 5 exams,
        // start 3 and count 4 the places are 3, 4, 0 and 1. They are distinct because count does
        // not exceed the number available.
        int first = m_rng.below(available);
        for (int e = 0; e < count; ++e)
            chosen[e] = sec.exams[static_cast<std::size_t>((first + e) % available)];

        // Results: most requests are done, some partly, some not yet.
        const int s = m_rng.below(100);
        // 68% have all results, 12% lack the last one and 20% have none. A single-exam request in
        // the middle group has none either, since count - 1 is 0.
        const int resulted = s < 68 ? count : s < 80 ? count - 1 : 0;
        int printCount;
        if (resulted == count) {
            const int p = m_rng.below(10);
            printCount = p < 1 ? 0 : p < 8 ? 1 : 2;
        } else {
            // Requests with open results: 45% never printed, 35% printed once and 20% printed two
            // to four times.
            const int p = m_rng.below(20);
            printCount = p < 9 ? 0 : p < 16 ? 1 : 2 + m_rng.below(3);
        }
        // One time and one technologist for all results of the request, 60 to 1259 minutes after
        // it was made.
        const std::string resultDate = stamp(when + 60 + m_rng.below(20 * 60));
        const char* tech = m_rng.pick(kMedTechs);
        for (int e = 0; e < count; ++e) {
            ++m_summary.exams;
            const Exam& exam = m_exams[static_cast<std::size_t>(chosen[e])];
            // The id is assigned here rather than by SQLite, because the result row needs the same
            // one. crossmatch() uses the same counter.
            const std::int64_t id = ++m_details;
            sqlite3_stmt* dt = m_insDetail;
            sqlite3_bind_int64(dt, 1, id);
            text(dt, 2, cs);
            text(dt, 3, exam.code);
            text(dt, 4, m_rng.chance(0.15) ? "STAT" : "ROUTINE");
            text(dt, 5, m_rng.chance(0.1) ? m_rng.pick(kRemarks) : nullptr);
            sqlite3_bind_int(dt, 6, printCount);
            m_lab.run(dt);
            if (e < resulted)
                result(id, exam, resultDate, tech, nullptr);
        }
    }

    // Writes the result row for a detail row already inserted under the same id. A fixedText is
    // stored as it is, without a draw or a flag; otherwise the value is made up from the exam's
    // bounds or taken from textResult().
    void result(std::int64_t id, const Exam& exam, const std::string& date, const char* tech,
                const char* fixedText) {
        std::string value;
        const char* flag = nullptr;
        if (fixedText) {
            value = fixedText;
        } else if (exam.numeric) {
            const int r = m_rng.below(100);
            double v;
            // 70% normal, 15% high, 15% low. If the lower bound is 0 or less, scaling it down
            // would not give a value below it, so the low share becomes normal too.
            if (r < 70 || (r >= 85 && exam.low <= 0)) {
                v = exam.low + (exam.high - exam.low) * m_rng.unit();
            } else if (r < 85) {
                // High values are 1.02 to 1.52 times the upper bound, low ones 0.5 to 0.95 times
                // the lower. With bounds 70 and 110 and unit() at 0.5, the three branches give 90,
                // 139.7 and 50.75, stored as 90, 140 and 51.
                v = exam.high * (1.02 + 0.5 * m_rng.unit());
                flag = "H";
            } else {
                v = exam.low * (0.5 + 0.45 * m_rng.unit());
                flag = "L";
            }
            // Precision follows the upper bound: 0.5 gives two decimals, 17.5 one and 110 none.
            const int decimals = exam.high < 1 ? 2 : exam.high < 20 ? 1 : 0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
            value = buf;
        } else {
            value = textResult(exam.code, m_rng);
        }
        sqlite3_stmt* st = m_insResult;
        sqlite3_bind_int64(st, 1, id);
        text(st, 2, value);
        // Turns the '' from loadCatalogue() back into NULL, as the catalogue had it.
        text(st, 3, exam.unit.empty() ? nullptr : exam.unit.c_str());
        text(st, 4, exam.range.empty() ? nullptr : exam.range.c_str());
        text(st, 5, flag);
        text(st, 6, date);
        text(st, 7, tech);
        m_lab.run(st);
    }

    // Writes a request of its own under section BB, then the typing with its result, the
    // crossmatch and its units. Only in-patients get here, so the encounter number is an admission
    // number.
    void crossmatch(const Person& person, const std::string& admNum, std::int64_t when,
                    const char* physician) {
        ++m_summary.crossmatches;
        // The blood bank's own charge slip: blood typing, then the crossmatch itself.
        ++m_summary.requests;
        const std::string cs = nextCS();
        const std::string requested = stamp(when);
        sqlite3_stmt* st = m_insRequest;
        text(st, 1, cs);
        text(st, 2, admNum);
        text(st, 3, person.hospNum);
        text(st, 4, person.name);
        text(st, 5, nullptr);
        text(st, 6, requested);
        text(st, 7, "BB");
        text(st, 8, physician);
        sqlite3_bind_int(st, 9, 0);
        sqlite3_bind_int(st, 10, 0);
        m_lab.run(st);
        const std::string typed = stamp(when + 30 + m_rng.below(60));
        const char* tech = m_rng.pick(kMedTechs);
        // Without a typing exam in the catalogue the request stays without detail rows, but the
        // crossmatch is still written.
        if (m_typingExam >= 0) {
            ++m_summary.exams;
            const std::int64_t id = ++m_details;
            sqlite3_stmt* dt = m_insDetail;
            sqlite3_bind_int64(dt, 1, id);
            text(dt, 2, cs);
            text(dt, 3, m_exams[static_cast<std::size_t>(m_typingExam)].code);
            text(dt, 4, "STAT");
            text(dt, 5, nullptr);
            sqlite3_bind_int(dt, 6, 1);
            m_lab.run(dt);
            // The result is the patient's own group, so it agrees with the BloodGroup stored in
            // the crossmatch below.
            result(id, m_exams[static_cast<std::size_t>(m_typingExam)], typed, tech,
                   person.blood->typing);
        }

        const std::string requestNum = number("XM%08lld", 1 + m_crossmatches++);
        sqlite3_stmt* xm = m_insCrossmatch;
        text(xm, 1, requestNum);
        text(xm, 2, cs);
        text(xm, 3, admNum);
        text(xm, 4, person.hospNum);
        text(xm, 5, person.name);
        text(xm, 6, requested);
        text(xm, 7, person.blood->text);
        text(xm, 8, m_rng.pick(kComponents));
        text(xm, 9, physician);
        m_lab.run(xm);

        const int units = 1 + m_rng.below(3);
        for (int u = 0; u < units; ++u) {
            // Both numbers come from the same counter, which moves on only in the second line, so
            // the two lines belong in this order. The first pair is U000000001 and D00500001.
            const std::string unit = number("U%09lld", 1 + m_units);
            const std::string donor = number("D%08lld", 500001 + m_units++);
            const int r = m_rng.below(100);
            // 94% compatible, 3% incompatible and 3% still open. An open unit has neither a
            // technologist nor a date.
            const char* outcome = r < 94 ? "COMPATIBLE" : r < 97 ? "INCOMPATIBLE" : nullptr;
            // At least 90 minutes after the request, and so always later than the typing, which
            // takes at most 89.
            const std::string matched = stamp(when + 90 + m_rng.below(240));
            sqlite3_stmt* ut = m_insUnit;
            text(ut, 1, requestNum);
            text(ut, 2, unit);
            text(ut, 3, donor);
            text(ut, 4, m_rng.chance(0.9) ? person.blood->text : "O+");
            text(ut, 5, outcome);
            text(ut, 6, outcome ? tech : nullptr);
            text(ut, 7, outcome ? matched.c_str() : nullptr);
            m_lab.run(ut);
        }
    }

    // The two files are opened in this order; if the second cannot be opened, the first is closed
    // again by its destructor.
    Db m_patients;
    Db m_lab;
    Random m_rng;
    SeedSummary m_summary;
    std::vector<Exam> m_exams;
    std::vector<Section> m_sections;
    std::vector<std::string> m_lastKeys;
    int m_typingExam = -1;
    int m_lastTotal = 0;
    int m_bloodTotal = 0;
    int m_sectionTotal = 0;
    std::int64_t m_admissions = 0, m_visits = 0, m_requests = 0, m_orNumbers = 0, m_details = 0,
                 m_crossmatches = 0, m_units = 0;
    // Borrowed from the two Db members, which finalize them.
    sqlite3_stmt* m_insPatient = nullptr;
    sqlite3_stmt* m_insAdmission = nullptr;
    sqlite3_stmt* m_insVisit = nullptr;
    sqlite3_stmt* m_insRequest = nullptr;
    sqlite3_stmt* m_insDetail = nullptr;
    sqlite3_stmt* m_insResult = nullptr;
    sqlite3_stmt* m_insCrossmatch = nullptr;
    sqlite3_stmt* m_insUnit = nullptr;
};

} // namespace

// Throws AdminError if a file is missing, already holds patients or requests, or reports an SQL
// error. With zero patients it still writes the hospital row and rebuilds the indexes. Both files
// are closed when the function returns or throws.
SeedSummary runSeeder(const QString& dataFolder, std::int64_t patients, std::uint64_t seed) {
    Seeder seeder(dataFolder, seed);
    return seeder.run(patients);
}

} // namespace lab::admin
