#pragma once

namespace lab {
class ComponentRegistry;
// Registers the report engine's application object and its viewer control.
void registerReportEngine(ComponentRegistry& registry);
} // namespace lab
