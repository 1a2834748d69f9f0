#pragma once

// Administration of an embedded installation: the data folder's databases, demo data and
// users. Used by the labadmin tool, by the program's demo set-up and by the tests.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace lab::admin {

class AdminError : public std::runtime_error {
public:
    explicit AdminError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Creates laboratory.sqlite and patient_data.sqlite in `dataFolder` (created if missing)
// from the schema scripts. Refuses to overwrite an existing database.
void createDataFolder(const QString& dataFolder);

struct SeedSummary {
    std::int64_t patients = 0;
    std::int64_t admissions = 0;
    std::int64_t requests = 0;
    std::int64_t exams = 0;
    std::int64_t crossmatches = 0;
};

// Fills deterministic demo data for `patients` patients.
SeedSummary seedDataFolder(const QString& dataFolder, std::int64_t patients,
                           std::uint64_t seed = 1);

struct NewUser {
    QString userId;
    QString name;
    QString initials;
    QString employeeCode;
    QString deptCode;
};

// Stores only an Argon2id hash of the password (libsodium crypto_pwhash_str).
void addUser(const QString& dataFolder, const NewUser& user, const QString& password);
void setPassword(const QString& dataFolder, const QString& userId, const QString& password);

} // namespace lab::admin
