#pragma once

#include <QColor>
#include <vector>

// The segmented horizontal meter's drawing maths.
namespace metersegments {

inline constexpr int kGap = 3;
inline constexpr double kRestHeight = 3;

struct Segment {
    double height;   // from the row's bottom
    QColor color;    // with its opacity
    bool lit;        // glows
    bool peak;
};

QColor colorOf(int index, int count);
// Each segment's width for a row this wide, with kGap between segments.
double segmentWidth(double available, int count);
// The segments for a level and a peak, both 0..1.
std::vector<Segment> segments(double level, double peak, int count);

}  // namespace metersegments
