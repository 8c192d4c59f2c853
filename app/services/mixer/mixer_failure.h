#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace veltrane {

// A plain failure of the mixer engine: its message is already meant for the operator.
class MixerFailure : public std::runtime_error {
public:
    explicit MixerFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "PlatformException(...)" for a platform error, "Exception: " + message for any other.
QString failureTextForm(const std::exception& failure);

// One sentence an operator can act on, never empty.
QString mixerOperatorError(const std::exception& failure);

// A failure text with the platform error's frame and "Exception: " taken off and
// known low-level causes replaced by a sentence; nothing when no text is left.
std::optional<QString> clean(const std::optional<QString>& text);

}  // namespace veltrane
