/*
 * Turns a level and a peak, each 0..1, into one entry per segment: its height, its colour with
 * opacity, and whether it is lit or the peak; the peak's segment is drawn even above the level.
 */
#include "app/panels/meters/meter_segments.h"

#include <algorithm>
#include <cmath>

namespace metersegments {

namespace {
const QColor kRed{0xFF, 0x4D, 0x4D};
const QColor kAmber{0xF0, 0xB4, 0x29};
const QColor kTeal{0x2D, 0xD4, 0xBF};
const QColor kRest{0x1A, 0x26, 0x21};

int litCount(double fraction, int count) {
    return std::clamp(static_cast<int>(std::ceil(fraction * count)), 0, count);
}
}  // namespace

QColor colorOf(int index, int count) {
    if (index > count * 0.85) return kRed;
    if (index > count * 0.65) return kAmber;
    return kTeal;
}

double segmentWidth(double available, int count) {
    return std::max(0.0, (available - (count - 1) * kGap) / count);
}

std::vector<Segment> segments(double level, double peak, int count) {
    const int lit = litCount(level, count);
    const int peakAt = litCount(peak, count);
    std::vector<Segment> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool isLit = i < lit;
        // A peak of 0 gives peakAt 0, which marks no segment.
        const bool isPeak = i + 1 == peakAt;
        if (!isLit && !isPeak) {
            out.push_back({kRestHeight, kRest, false, false});
            continue;
        }
        QColor color = colorOf(i, count);
        color.setAlphaF(isPeak ? 1.0 : 0.95);
        // Rises from about 4.4 at index 0 to 16 at the last segment.
        out.push_back({(i + 1.0) / count * 12.0 + 4.0, color, isLit, isPeak});
    }
    return out;
}

}  // namespace metersegments
