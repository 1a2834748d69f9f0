#pragma once

#include "Installation.h"

namespace lab::admin {

// Writes the demo data straight through SQLite's C API: one transaction per database,
// prepared statements, the journal off, and the search indexes dropped during the load and
// built once at its end. Rows are generated one patient at a time, so memory does not grow
// with the number of patients. The same seed gives the same data.
SeedSummary runSeeder(const QString& dataFolder, std::int64_t patients, std::uint64_t seed);

} // namespace lab::admin
