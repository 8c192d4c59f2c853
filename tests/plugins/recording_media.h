#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// How long a player plays an Ogg Opus file, in seconds: decoded to the end.
double decodedSeconds(const std::string& path);
// The share of the decoded sound's energy at `hertz` (Goertzel), 0 to 1.
double toneShare(const std::string& path, double hertz);
// The chapters as libavformat, the engine of common players, reads them.
std::vector<std::pair<double, std::string>> playerChapters(const std::string& path);

}  // namespace testsupport
