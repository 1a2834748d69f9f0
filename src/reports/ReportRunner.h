#pragma once

// The report operations of the application-wide module: open a template against the
// laboratory database with parameter values (PrepareReport), then preview or print it
// (OutputReport). The prepared report lives in AppState().CurrentReport.
//
// Neither operation handles a failure: it is raised to the caller as a ComponentError (the
// engine's and the runner's own failures as its ReportError: a table location that cannot be
// re-pointed, no report prepared, no logged-in user), and the caller reports it
// (lab::reportFailure with the error's description). Whatever fails, no
// half-prepared report is left behind: after a failed PrepareReport, and after every
// OutputReport, CurrentReport is none.

#include "ReportEngine.h"

#include <QString>
#include <QStringList>

namespace lab {

// Opens `templatePath` through a fresh engine application object, sets the hospital's
// company name as the report title, re-points every table of the report at `databaseName`
// (logged on with the current user's server credentials) and gives values[0] to the first
// parameter field, values[1] to the second, and so on. A report still held from an earlier
// call is released first.
void PrepareReport(const QString& templatePath, const QString& databaseName,
                   const QStringList& values);

// Shows the prepared report in a new preview window (modal; returns when it has closed), or,
// with DirectPrint, prints it at once on the default printer. Either way the report is
// released afterwards.
void OutputReport(bool ShowGroupTree, const QString& caption, bool DirectPrint);

} // namespace lab
