#pragma once

#include <QString>
#include <exception>
#include <optional>

// How a failure reads: "PlatformException(...)" for a platform error,
// "Exception: " + message for the app's own, else the failure's description.
QString failureTextForm(const std::exception& failure);

// One sentence an operator can act on, never empty.
QString mixerOperatorError(const std::exception& failure);

// A failure text with the platform error's frame and "Exception: " taken off and
// known low-level causes replaced by a sentence; nothing when no text is left.
std::optional<QString> clean(const std::optional<QString>& text);
