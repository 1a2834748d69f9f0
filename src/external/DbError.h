#pragma once

#include <QString>

#include <stdexcept>

namespace lab {

// The one error type of the database client. `description()` carries the database's own
// description of what went wrong (or the client's, where the database never saw the call).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};

} // namespace lab
