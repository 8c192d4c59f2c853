#pragma once

#include <functional>
#include <string>

namespace e2e {

// Runs the scenarios of this binary on a private Xvfb display with fresh
// XDG folders. `prepare`, when given, runs first (before any thread or
// display exists) and may refuse with a reason; every scenario is then
// skipped with it.
int runAll(int argc, char** argv, const std::function<bool(std::string* why)>& prepare = {});

}  // namespace e2e
