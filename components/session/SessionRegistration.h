#pragma once

namespace lab {
class ComponentRegistry;
// Registers VARNOK_USER.clsCurrentUser.
void registerSessionComponent(ComponentRegistry& registry);
} // namespace lab
