#include "SessionRegistration.h"

#include "ComponentRegistry.h"

namespace lab {
void registerSessionComponent(ComponentRegistry&) {}
} // namespace lab
