#pragma once

#include "engine/value.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace engine {

// A failure reported by a platform component or across a named channel.
class PlatformException : public std::exception {
public:
    PlatformException(std::string code, std::optional<std::string> message = std::nullopt,
                      Value details = {});

    const std::string& code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }
    const Value& details() const { return details_; }

    // "PlatformException(code, message, details, null)", absent parts written "null".
    QString textForm() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string code_;
    std::optional<std::string> message_;
    Value details_;
    std::string what_;
};

// Text form of a value as the platform error's text form writes details.
std::string describe(const Value& value);

}  // namespace engine
