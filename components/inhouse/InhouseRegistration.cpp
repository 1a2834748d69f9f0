#include "InhouseRegistration.h"

#include "ComponentRegistry.h"

namespace lab {
void registerInhouseComponents(ComponentRegistry&) {}
} // namespace lab
