/*
 * Ties four program identifiers to their classes by handing the registry one factory lambda for
 * each. The lambdas capture nothing and make a new shared object whenever they are called, so this
 * code keeps no instance itself.
 */
#include "InhouseRegistration.h"

#include "ComponentRegistry.h"
#include "InhouseComponents.h"

namespace lab {
void registerInhouseComponents(ComponentRegistry& registry) {
    registry.registerComponent(progid::PatientSearch,
                               [] { return std::make_shared<inhouse::clsPatientSearch>(); });
    registry.registerComponent(progid::CodeSearch,
                               [] { return std::make_shared<inhouse::clsCodeSearch>(); });
    registry.registerComponent(progid::LabExams,
                               [] { return std::make_shared<inhouse::clslabexams>(); });
    registry.registerComponent(progid::SoverethMain,
                               [] { return std::make_shared<inhouse::clsMain>(); });
}
} // namespace lab
