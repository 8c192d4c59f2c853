#pragma once

#include "app/models/mixer_records.h"

#include <nlohmann/json.hpp>

#include <string>

// An input as the mixer lists it.
inline AudioInputDevice inputDevice(const std::string& id, const std::string& label) {
    return AudioInputDevice::fromJson(Json{{"deviceId", id}, {"label", label}});
}
