#pragma once

#include <functional>

namespace engine {

// Receives a sound level as a linear peak from 0 to 1, on the UI thread, about
// twenty times a second while sound flows.
using AudioLevelListener = std::function<void(double peak)>;

}  // namespace engine
