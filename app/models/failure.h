#pragma once

#include <QString>

#include <exception>
#include <string>

// A plain failure of the app's own code. Screens show its text form, or the
// message alone once they have cleaned off the "Exception: " prefix.
class AppException : public std::exception {
public:
    explicit AppException(QString message);

    const QString& message() const { return message_; }
    QString textForm() const { return QStringLiteral("Exception: ") + message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};
