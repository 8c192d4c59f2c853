/*
 * Fingerprints a 4-byte-per-pixel picture by folding a sparse grid of its pixels into one 64-bit
 * value, each sample XORed in and then multiplied by a fixed prime.
 */
#include "host/ndi/frame_change_hash.h"

#include <algorithm>
#include <cstddef>

std::uint64_t frameChangeHash(const std::uint8_t* pixels, int width, int height, int lineStride) {
    constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
    constexpr std::uint64_t kPrime = 1099511628211ull;
    // For 1080 rows the step is 67, so rows 0, 67, … 1072 are read (17 rows); under 16 rows every
    // row is read.
    const int rowStep = std::max(1, height / 16);
    const int columnStep = std::max(1, width / 24);
    std::uint64_t h = kOffsetBasis;
    for (int r = 0; r < height; r += rowStep) {
        const std::uint8_t* row = pixels + std::ptrdiff_t(r) * lineStride;
        for (int c = 0; c < width; c += columnStep) {
            const std::uint8_t* p = row + std::ptrdiff_t(c) * 4;
            // Only the first three bytes of each pixel are read, so the fourth byte never changes
            // the hash.
            const std::uint64_t v = p[0] + (std::uint64_t(p[1]) << 8) + (std::uint64_t(p[2]) << 16);
            h = (h ^ v) * kPrime;
        }
    }
    return h;
}
