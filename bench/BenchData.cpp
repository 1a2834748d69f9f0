/*
 * Prepares the folder of SQLite databases the benchmark measures and adds rows of its own to it.
 * The constructor settles on a folder, creates and seeds it through lab::admin when it holds no
 * laboratory.sqlite, and counts its patients; the methods that add rows rely on the path it leaves
 * in m_folder. Each of them opens a short-lived Db handle of its own. Logbook rows come from a
 * generator with a fixed seed per patient, so a fresh insert writes the same slips again, while
 * the probe user gets a new password on each call.
 */
#include "BenchData.h"

#include "BenchUtil.h"
#include "Installation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace bench {

namespace {

// A plain SQLite handle on one database file, for the rows the benchmark adds.
class Db {
public:
    explicit Db(const QString& path) {
        const QByteArray p = QFile::encodeName(path);
        // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
        // The close happens here because the destructor does not run when a constructor throws,
        // and the message is copied first because it belongs to the handle.
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            throw lab::admin::AdminError(
                QStringLiteral("The database %1 cannot be opened: %2").arg(path, message));
        }
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            throw lab::admin::AdminError(text);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail();
        return st;
    }
    void run(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE)
            fail();
        sqlite3_reset(st);
    }
    std::int64_t count(const char* sql, const QString& parameter = QString()) {
        sqlite3_stmt* st = prepare(sql);
        // SQLITE_STATIC makes no copy, so p has to outlive the statement, which is finalized
        // before the return. A null parameter means there is nothing to bind; an empty one is
        // still bound.
        const QByteArray p = parameter.toUtf8();
        if (!parameter.isNull())
            sqlite3_bind_text(st, 1, p.constData(), static_cast<int>(p.size()), SQLITE_STATIC);
        std::int64_t n = 0;
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }
    sqlite3* get() const { return m_db; }

private:
    [[noreturn]] void fail() {
        throw lab::admin::AdminError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3* m_db = nullptr;
};

// SQLITE_TRANSIENT has SQLite copy the bytes at once, so callers may pass temporaries such as hosp
// + "-ADM".
void bindText(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The normal range of one exam and the decimals its result is printed with. A low of 0 keeps the
// exam from being flagged "L".
struct ExamRow {
    const char* code;
    double low, high;
    int decimals;
};

// Two five-exam charge slips, alternating: a blood count and a chemistry panel.
constexpr ExamRow kHema[5] = {{"HGB", 120, 160, 0},
                              {"HCT", 0.37, 0.47, 2},
                              {"WBC", 5.0, 10.0, 1},
                              {"PLT", 150, 400, 0},
                              {"ESR", 0, 20, 0}};
constexpr ExamRow kChem[5] = {{"FBS", 3.9, 6.1, 1},
                              {"BUN", 2.5, 6.4, 1},
                              {"CREA", 53, 115, 0},
                              {"CHOL", 0, 5.2, 1},
                              {"TRIG", 0, 1.7, 2}};

} // namespace

BenchData::BenchData(const Options& options) {
    if (!m_work.isValid())
        throw lab::admin::AdminError(QStringLiteral("No temporary folder for the run's files."));
    if (options.dataDir.isEmpty()) {
        m_temp = std::make_unique<QTemporaryDir>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("labbench-XXXXXX")));
        if (!m_temp->isValid())
            throw lab::admin::AdminError(QStringLiteral("No temporary folder for the database: %1")
                                             .arg(m_temp->errorString()));
        m_temp->setAutoRemove(!options.keep);
        m_folder = QDir(m_temp->path()).filePath(QStringLiteral("data"));
    } else {
        m_folder = QDir(options.dataDir).absolutePath();
    }

    // This one file decides between reuse and seeding. On reuse, options.patients has no effect.
    if (QFile::exists(QDir(m_folder).filePath(QStringLiteral("laboratory.sqlite")))) {
        note(QStringLiteral("reusing the data folder %1").arg(m_folder));
    } else {
        note(QStringLiteral("creating a data folder of %1 patients in %2")
                 .arg(options.patients)
                 .arg(m_folder));
        QElapsedTimer t;
        t.start();
        lab::admin::createDataFolder(m_folder);
        lab::admin::seedDataFolder(m_folder, options.patients, 1);
        note(QStringLiteral("seeded in %1 s").arg(static_cast<double>(t.elapsed()) / 1000.0));
    }
    if (m_temp && options.keep)
        note(QStringLiteral("the data folder is kept: %1").arg(m_folder));

    Db patients(QDir(m_folder).filePath(QStringLiteral("patient_data.sqlite")));
    // Counted, since a reused folder may hold another number of patients than the options ask for.
    m_patients = patients.count("SELECT count(*) FROM tbPatient");
}

BenchData::~BenchData() = default;

// 5000 exams make 1000 slips. The period must cover 2021, the year insertLogbookPatient writes
// into every stamp.
LogbookPatient BenchData::logbook5000() {
    return {QStringLiteral("BENCH-LB5000"), 5000, QStringLiteral("01/01/2021"),
            QStringLiteral("12/31/2021")};
}

LogbookPatient BenchData::logbookSmall() {
    return {QStringLiteral("BENCH-LB10P"), 410, QStringLiteral("01/01/2021"),
            QStringLiteral("12/31/2021")};
}

LogbookPatient BenchData::logbookLarge() {
    return {QStringLiteral("BENCH-LB500P"), 21600, QStringLiteral("01/01/2021"),
            QStringLiteral("12/31/2021")};
}

// Each patient is a transaction of its own, so a failure keeps those inserted before it.
void BenchData::ensureLogbookPatients() {
    for (const LogbookPatient& p : {logbook5000(), logbookSmall(), logbookLarge()})
        insertLogbookPatient(p);
}

void BenchData::insertLogbookPatient(const LogbookPatient& p) {
    Db db(QDir(m_folder).filePath(QStringLiteral("laboratory.sqlite")));
    // Counts exams by joining details to requests; an equal count is taken to mean that the
    // patient is complete.
    const std::int64_t have =
        db.count("SELECT count(*) FROM tbLabRequest r JOIN tbLabRequestDetail d ON d.CSNumber = "
                 "r.CSNumber WHERE r.HospNum = ?1",
                 p.hospNum);
    if (have == p.exams)
        return;

    const std::string hosp = p.hospNum.toStdString();
    // Takes the write lock at the start, waiting up to the 10 seconds of the busy timeout, and
    // makes the delete and the inserts take effect together or not at all.
    db.exec("BEGIN IMMEDIATE");
    try {
        // A different count (an older run of the benchmark): start the patient afresh.
        if (have > 0) {
            // Children go first: the first two deletes find their rows through tbLabRequest, so
            // its rows must still be there.
            sqlite3_stmt* del[3] = {
                db.prepare("DELETE FROM tbLabResult WHERE RequestDetailID IN (SELECT "
                           "d.RequestDetailID FROM tbLabRequestDetail d JOIN tbLabRequest r "
                           "ON r.CSNumber = d.CSNumber WHERE r.HospNum = ?1)"),
                db.prepare("DELETE FROM tbLabRequestDetail WHERE CSNumber IN (SELECT CSNumber "
                           "FROM tbLabRequest WHERE HospNum = ?1)"),
                db.prepare("DELETE FROM tbLabRequest WHERE HospNum = ?1")};
            for (sqlite3_stmt* st : del) {
                bindText(st, 1, hosp);
                db.run(st);
                sqlite3_finalize(st);
            }
        }

        sqlite3_stmt* request = db.prepare(
            "INSERT INTO tbLabRequest (CSNumber, AdmNum, HospNum, PatientName, RequestDate, "
            "SectionCode, Physician) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'DR. MARIA SANTOS')");
        sqlite3_stmt* detail = db.prepare(
            "INSERT INTO tbLabRequestDetail (CSNumber, ExamCode, Priority) VALUES (?1, ?2, "
            "'ROUTINE')");
        sqlite3_stmt* result = db.prepare(
            "INSERT INTO tbLabResult (RequestDetailID, Result, Flag, ResultDate, PerformedBy) "
            "VALUES (?1, ?2, ?3, ?4, 'M. SANTOS, RMT')");
        // Rounds up: 410 exams give 414 / 5 = 82 slips, and 411 would give 83, the last with one
        // exam.
        const int slips = (p.exams + 4) / 5;
        // The slips spread evenly over the year 2021, in minutes.
        const std::int64_t span = 365LL * 24 * 60 - 1;
        // A xorshift generator seeded from the exam count, so a patient's values repeat from run
        // to run. Its state must not be zero, or it would yield only zeros. The top 53 bits scaled
        // by 2^-53 give a double from 0 up to, but not including, 1.
        std::uint64_t rng = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(p.exams);
        const auto next = [&rng] {
            rng ^= rng << 13;
            rng ^= rng >> 7;
            rng ^= rng << 17;
            return static_cast<double>(rng >> 11) * 0x1.0p-53;
        };
        int exam = 0;
        for (int s = 0; s < slips; ++s) {
            // The product needs 64 bits: with 4320 slips it reaches 525599 * 4319, about 2.27
            // billion, past the range of a 32-bit int. With 1000 slips, s = 1 gives minute 525,
            // which is 1 January at 08:45.
            const std::int64_t minute = span * s / std::max(1, slips);
            const std::int64_t day = minute / (24 * 60);
            // 2021 is no leap year.
            static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // Both count from 0: day 59 loses 31 and 28 and ends as month 2, day 0, printed as
            // 03-01. The day is at most 364, so month stays within the table.
            int month = 0, dayOfMonth = static_cast<int>(day);
            while (dayOfMonth >= kMonthDays[month]) {
                dayOfMonth -= kMonthDays[month];
                ++month;
            }
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2021-%02d-%02d %02d:%02d:00", month + 1,
                          dayOfMonth + 1, static_cast<int>(minute / 60 % 24),
                          static_cast<int>(minute % 60));
            char cs[48];
            // The hospital number as prefix keeps the three patients' slip numbers apart, as in
            // BENCH-LB5000-000001.
            std::snprintf(cs, sizeof cs, "%s-%06d", hosp.c_str(), s + 1);
            const bool hema = s % 2 == 0;
            bindText(request, 1, cs);
            bindText(request, 2, hosp + "-ADM");
            bindText(request, 3, hosp);
            bindText(request, 4, "BENCHMARK, PATIENT " + hosp);
            bindText(request, 5, stamp);
            bindText(request, 6, hema ? "HEMA" : "CHEM");
            db.run(request);
            for (int e = 0; e < 5 && exam < p.exams; ++e, ++exam) {
                const ExamRow& row = hema ? kHema[e] : kChem[e];
                bindText(detail, 1, cs);
                bindText(detail, 2, row.code);
                db.run(detail);
                // Read before the result is inserted, because a further insert on this connection
                // can replace it.
                const std::int64_t id = sqlite3_last_insert_rowid(db.get());
                // u picks the case: below 0.12 high, from there to 0.2 low, otherwise within the
                // range. A high HGB lies between 168 and 232, a low one between 72 and 108. An
                // exam whose low is 0 keeps its normal value in the low band.
                const double u = next();
                const char* flag = nullptr;
                double v = row.low + (row.high - row.low) * next();
                if (u < 0.12) {
                    v = row.high * (1.05 + 0.4 * next());
                    flag = "H";
                } else if (u < 0.2 && row.low > 0) {
                    v = row.low * (0.6 + 0.3 * next());
                    flag = "L";
                }
                char value[32];
                std::snprintf(value, sizeof value, "%.*f", row.decimals, v);
                sqlite3_bind_int64(result, 1, id);
                bindText(result, 2, value);
                // The null is bound explicitly because a reset keeps the bindings, and an earlier
                // row's flag would otherwise stay.
                if (flag)
                    bindText(result, 3, flag);
                else
                    sqlite3_bind_null(result, 3);
                bindText(result, 4, stamp);
                db.run(result);
            }
        }
        sqlite3_finalize(request);
        sqlite3_finalize(detail);
        sqlite3_finalize(result);
        db.exec("COMMIT");
    } catch (...) {
        // Calls SQLite directly because exec() could throw here and replace the exception being
        // passed on.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QString BenchData::resetProbeUser() {
    // 18 random bytes from the system's generator, as URL-safe base64 (24 characters).
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString password = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    Db db(QDir(m_folder).filePath(QStringLiteral("laboratory.sqlite")));
    // count() finalizes its statement, so this handle holds no lock while lab::admin works on the
    // same folder.
    const bool exists =
        db.count("SELECT count(*) FROM tbUsers WHERE UserID = ?1", probeUserId()) > 0;
    if (exists)
        lab::admin::setPassword(m_folder, probeUserId(), password);
    else
        lab::admin::addUser(m_folder,
                            {probeUserId(), QStringLiteral("Benchmark Probe"), QStringLiteral("LB"),
                             QStringLiteral("BENCH01"), QStringLiteral("3")},
                            password);
    return password;
}

} // namespace bench
