#include "ReportRunner.h"

namespace lab {

void PrepareReport(const QString&, const QString&, const QStringList&) {}
void OutputReport(bool, const QString&, bool) {}

} // namespace lab
