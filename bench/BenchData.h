#pragma once

// The benchmark's data folder: a seeded embedded installation, created for the run or reused,
// with the few extra rows the cases need (logbook patients, a user for the start-up probe).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace bench {

struct Options {
    std::int64_t patients = 1000000;
    QString dataDir;   // empty: a temporary folder
    bool keep = false; // keep the temporary folder
    int rounds = 5;
    QStringList only; // case groups to run ("list", "logbook", "startup"); empty: all
    bool runs(const char* group) const {
        return only.isEmpty() || only.contains(QLatin1String(group));
    }
};

// A patient whose per-patient logbook the PDF cases render: `exams` exams, five to a charge
// slip, all within the period [dateFrom, dateTo] (MM/dd/yyyy, as the logbook takes it).
struct LogbookPatient {
    QString hospNum;
    int exams = 0;
    QString dateFrom;
    QString dateTo;
};

class BenchData {
public:
    // Creates and seeds the folder, or reuses `options.dataDir` when it already holds the
    // databases. Raises lab::admin::AdminError or lab::DbError.
    explicit BenchData(const Options& options);
    ~BenchData();

    QString folder() const { return m_folder; }
    std::int64_t patients() const { return m_patients; }

    // The logbook patients (inserted on first use of a folder; kept for later runs).
    static LogbookPatient logbook5000();
    static LogbookPatient logbookSmall(); // about 10 pages
    static LogbookPatient logbookLarge(); // about 500 pages
    void ensureLogbookPatients();

    // The start-up probe's user: created (or given a fresh password) with a random password,
    // which is returned and never written anywhere but into the user's hash.
    static QString probeUserId() { return QStringLiteral("labbench"); }
    QString resetProbeUser();

    // A private folder for the run's own files (settings, lock, PDFs); always removed.
    QString workFolder() const { return m_work.path(); }

private:
    void insertLogbookPatient(const LogbookPatient& p);

    std::unique_ptr<QTemporaryDir> m_temp;
    QTemporaryDir m_work;
    QString m_folder;
    std::int64_t m_patients = 0;
};

} // namespace bench
