#include "Installation.h"

namespace lab::admin {

void createDataFolder(const QString&) { throw AdminError(QStringLiteral("not built yet")); }
SeedSummary seedDataFolder(const QString&, std::int64_t, std::uint64_t) { return {}; }
void addUser(const QString&, const NewUser&, const QString&) {}
void setPassword(const QString&, const QString&, const QString&) {}

} // namespace lab::admin
