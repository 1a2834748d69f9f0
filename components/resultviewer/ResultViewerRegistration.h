#pragma once

#include <functional>
#include <memory>

namespace lab {
class ComponentRegistry;
class Connection;
// Registers tavrulen.labresultviewer; each instance reads the database through the
// connection `connection` returns at the time it is created (the session's connection).
void registerResultViewer(ComponentRegistry& registry,
                          std::function<std::shared_ptr<Connection>()> connection);
} // namespace lab
