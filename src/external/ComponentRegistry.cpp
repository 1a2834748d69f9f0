/*
 * Turns component names into objects by calling the factory registered for the name; the registry
 * keeps the factories, not the components. Each method that takes a name folds it to lower case
 * first, so callers may spell it in any case.
 */
#include "ComponentRegistry.h"

namespace lab {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::registerComponent(const QString& progId, Factory factory) {
    m_factories.insert(progId.toLower(), std::move(factory));
}

void ComponentRegistry::unregisterComponent(const QString& progId) {
    m_factories.remove(progId.toLower());
}

void ComponentRegistry::clear() { m_factories.clear(); }

bool ComponentRegistry::isRegistered(const QString& progId) const {
    return m_factories.contains(progId.toLower());
}

// An empty factory counts as not installed, and a factory that returns null raises its own error,
// so the result is never null.
ComponentPtr ComponentRegistry::create(const QString& progId) const {
    const auto it = m_factories.constFind(progId.toLower());
    if (it == m_factories.constEnd() || !it.value())
        throw ComponentError(QStringLiteral("%1 is not installed.").arg(progId));
    ComponentPtr component = it.value()();
    if (!component)
        throw ComponentError(QStringLiteral("%1 could not be created.").arg(progId));
    return component;
}

} // namespace lab
