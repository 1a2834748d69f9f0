#pragma once

#include "Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace labtest {

// A fresh data folder in a temporary directory, built from the schema scripts (and, when
// asked, seeded with demo data). Removed when the object goes.
class TempDataFolder {
public:
    explicit TempDataFolder(std::int64_t seedPatients = 0);
    QString path() const { return m_path; }
    // A new embedded connection to the folder, configured as start-up configures the
    // program's connection (LABORATORY, 120 s, client-side cursors).
    std::shared_ptr<lab::Connection> connect() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace labtest
