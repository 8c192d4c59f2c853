#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace speech {

// 16 kHz mono 16-bit PCM WAV files, as the trainer records and reads them.
void writeWav(const std::string& path, std::span<const std::int16_t> samples);
// The samples of such a file; empty when it is not one.
std::vector<std::int16_t> readWav(const std::string& path);

}  // namespace speech
