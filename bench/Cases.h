#pragma once

// The benchmark's cases. Each prints its figures (bench::figure) and raises on a failure of
// the program or of the database, which the driver reports and counts.

#include "BenchData.h"

namespace bench {

// Patient list: search_exact_*, search_fill_*, list_bytes_per_row, sort_*, progress_overhead.
void runListCases(BenchData& data, const Options& options);

// The per-patient logbook rendered to PDF: logbook_pdf_*.
void runLogbookCases(BenchData& data, const Options& options);

// From process start to the main window shown: startup_*.
void runStartupCases(BenchData& data, const Options& options);

} // namespace bench
