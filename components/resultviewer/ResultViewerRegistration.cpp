/*
 * Hands the registry a factory for LabResultViewer; without a connection function the viewer gets
 * null, which Show_Results reports as an error.
 */
#include "ResultViewerRegistration.h"

#include "ComponentRegistry.h"
#include "Components.h"
#include "LabResultViewer.h"

namespace lab {

void registerResultViewer(ComponentRegistry& registry,
                          std::function<std::shared_ptr<Connection>()> connection) {
    registry.registerComponent(progid::ResultViewer, [connection]() -> ComponentPtr {
        return std::make_shared<LabResultViewer>(connection ? connection() : nullptr);
    });
}

} // namespace lab
