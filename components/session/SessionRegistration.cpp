/*
 * Ties the session user's program id to a factory that makes a new, not yet logged-in
 * clsCurrentUser on each call.
 */
#include "SessionRegistration.h"

#include "ComponentRegistry.h"
#include "Components.h"
#include "clsCurrentUser.h"

namespace lab {
void registerSessionComponent(ComponentRegistry& registry) {
    registry.registerComponent(progid::SessionUser,
                               [] { return std::make_shared<session::clsCurrentUser>(); });
}
} // namespace lab
