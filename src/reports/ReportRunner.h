#pragma once

// The report operations of the application-wide module: open a template against the
// laboratory database with parameter values (PrepareReport), then preview or print it
// (OutputReport). The prepared report lives in AppState().CurrentReport.

#include <QString>
#include <QStringList>

namespace lab {

void PrepareReport(const QString& templatePath, const QString& databaseName,
                   const QStringList& values);
void OutputReport(bool ShowGroupTree, const QString& caption, bool DirectPrint);

} // namespace lab
