#pragma once

#include <QString>
#include <stdexcept>

namespace qvx::platform {

// An error that ends the handler it was raised in; the handler boundary shows
// its text in a message box.
class StationError : public std::runtime_error {
public:
    explicit StationError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The text a handler boundary shows for any exception.
QString exceptionText(std::exception_ptr e);

} // namespace qvx::platform
