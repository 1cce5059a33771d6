#pragma once

#include <QString>
#include <stdexcept>

namespace ostrivan {

// Every failure of the library is one of these; its text is what the user is shown.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace ostrivan
