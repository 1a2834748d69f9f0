#pragma once

namespace lab {
class ComponentRegistry;
// Registers Pellomar.clsPatientSearch, Quiventa.clsCodeSearch, Rastolin.clslabexams and
// Sovereth.clsMain.
void registerInhouseComponents(ComponentRegistry& registry);
} // namespace lab
