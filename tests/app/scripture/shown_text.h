#pragma once

#include <QString>

#include <optional>
#include <string>

// An answer that may be none, as a failing case prints it.
inline std::string show(const std::optional<QString>& text) {
    return text ? '"' + text->toStdString() + '"' : "none";
}
