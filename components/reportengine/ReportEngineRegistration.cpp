/*
 * Hands the registry capture-free factories for the report engine's application and viewer. Each
 * call of a factory makes a new object; documents come later, from the application's OpenReport().
 */
#include "ReportEngineRegistration.h"

#include "ComponentRegistry.h"
#include "ReportDocument.h"
#include "ReportViewer.h"

namespace lab {

void registerReportEngine(ComponentRegistry& registry) {
    registry.registerComponent(progid::ReportApplication,
                               [] { return std::make_shared<report::ReportApplication>(); });
    registry.registerComponent(progid::ReportViewer,
                               [] { return std::make_shared<report::ReportViewerControl>(); });
}

} // namespace lab
