#include "ReportEngineRegistration.h"

#include "ComponentRegistry.h"

namespace lab {
void registerReportEngine(ComponentRegistry&) {}
} // namespace lab
