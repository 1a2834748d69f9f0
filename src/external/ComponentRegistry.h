#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace lab {

// Base of every outside component. A component is reached through the C++ interface it
// implements (see Components.h and ReportEngine.h), whose members carry the component's own
// member names.
class Component {
public:
    virtual ~Component() = default;
};
using ComponentPtr = std::shared_ptr<Component>;

// A component that cannot be created (not installed, or not what the caller expects).
class ComponentError : public std::runtime_error {
public:
    explicit ComponentError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

// Creates outside components by their registered names (their programmatic identifiers,
// e.g. "VARNOK_USER.clsCurrentUser"). The program's main registers the real components;
// tests register fakes under the same names.
class ComponentRegistry {
public:
    using Factory = std::function<ComponentPtr()>;

    static ComponentRegistry& instance();

    void registerComponent(const QString& progId, Factory factory);
    void unregisterComponent(const QString& progId);
    void clear();
    bool isRegistered(const QString& progId) const;

    // Raises ComponentError "<progId> is not installed." for an unknown name.
    ComponentPtr create(const QString& progId) const;

    // As create(), and checks that the component offers interface T.
    template <typename T> std::shared_ptr<T> createAs(const QString& progId) const {
        auto component = create(progId);
        auto typed = std::dynamic_pointer_cast<T>(component);
        if (!typed)
            throw ComponentError(
                QStringLiteral("%1 does not offer the interface the program needs.").arg(progId));
        return typed;
    }

private:
    QHash<QString, Factory> m_factories; // keys in lower case: names are case-insensitive
};

} // namespace lab
