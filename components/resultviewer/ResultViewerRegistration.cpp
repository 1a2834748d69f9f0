#include "ResultViewerRegistration.h"

#include "ComponentRegistry.h"

namespace lab {
void registerResultViewer(ComponentRegistry&, std::function<std::shared_ptr<Connection>()>) {}
} // namespace lab
