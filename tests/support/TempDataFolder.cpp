/*
 * Builds a data folder below a QTemporaryDir using the administration functions, then opens
 * connections to it on request.
 */
#include "TempDataFolder.h"

#include "Installation.h"

#include <QDir>

namespace labtest {

TempDataFolder::TempDataFolder(std::int64_t seedPatients) {
    m_path = QDir(m_dir.path()).filePath(QStringLiteral("data"));
    lab::admin::createDataFolder(m_path);
    // The fixed seed 1 gives each test the same request for data.
    if (seedPatients > 0)
        lab::admin::seedDataFolder(m_path, seedPatients, 1);
}

std::shared_ptr<lab::Connection> TempDataFolder::connect() const {
    auto c = lab::Connection::openEmbedded(m_path);
    c->setDefaultDatabase(QStringLiteral("LABORATORY"));
    c->setCommandTimeout(120);
    c->setCursorLocation(lab::Connection::adUseClient);
    return c;
}

} // namespace labtest
