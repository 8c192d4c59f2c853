#pragma once

#include <cstdint>

// A fingerprint of a 4-byte-per-pixel picture from a grid of about 16 rows by
// 24 columns of samples (blue, green and red of each), so that an unchanged
// picture costs almost nothing to recognise. A change that falls between the
// sampled rows and columns goes unnoticed, by design.
std::uint64_t frameChangeHash(const std::uint8_t* pixels, int width, int height, int lineStride);
