#pragma once

#include <utility>

namespace engine {

// Calls a copy of `callback`, when set: the call may replace or clear the
// member that holds it, which would destroy the function while it runs.
template <class F, class... Args>
void callCopy(const F& callback, Args&&... args) {
    if (F copy = callback) copy(std::forward<Args>(args)...);
}

}  // namespace engine
