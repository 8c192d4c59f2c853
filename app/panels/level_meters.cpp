/*
 * Draws two meters on the AnimatedMeter base: a thin vertical bar and a horizontal row of coloured
 * segments. Each setter stores a target and calls wake. step then moves what is shown toward that
 * target, calls update when anything visibly changed, and returns true while it still has distance
 * to cover. Each paintEvent draws only from the shown state, never from the target.
 */
#include "app/panels/level_meters.h"

#include "app/panels/meter_segments.h"
#include "app/panels/console_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Equal to within one 8-bit step on every channel; step uses this to stop blending a segment
// colour that is already as close as can be drawn.
bool nearlyEqual(const QColor& a, const QColor& b) {
    constexpr double kUnit = 1.0 / 255;
    return std::abs(a.redF() - b.redF()) < kUnit && std::abs(a.greenF() - b.greenF()) < kUnit &&
           std::abs(a.blueF() - b.blueF()) < kUnit && std::abs(a.alphaF() - b.alphaF()) < kUnit;
}

}  // namespace

VerticalVu::VerticalVu(QWidget* parent) : AnimatedMeter(parent) {
    setFixedWidth(14);
    // Opaque, so a level change repaints the meter alone, never the strip behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VerticalVu::setLevel(double level) {
    level = std::clamp(level, 0.0, 1.0);
    // An unchanged level returns before wake, so a steady signal starts no animation.
    if (level == target_) return;
    target_ = level;
    wake();
}

// The bar jumps straight to its target, so there is never a further step to ask for and this
// returns false.
bool VerticalVu::step(double) {
    if (shown_ != target_) {
        shown_ = target_;
        update();
    }
    return false;
}

void VerticalVu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // The widget is opaque, so the corners outside the rounded clip must be painted too.
    p.fillRect(box, StudioTheme::surface);  // the strip's own colour in the corners
    QPainterPath clip;
    clip.addRoundedRect(box, 3, 3);
    p.setClipPath(clip);
    p.fillRect(box, consolestyle::meterBack);
    // The bar grows from the bottom: a 100 px tall meter at level 0.4 gets a 40 px bar.
    const double barHeight = box.height() * shown_;
    if (barHeight <= 0) return;
    const QRectF bar(box.left(), box.bottom() - barHeight, box.width(), barHeight);
    // The gradient spans the bar itself, not the whole meter, so even a short bar runs from accent
    // at its foot to amber at its top.
    QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
    fill.setColorAt(0, StudioTheme::accent);
    fill.setColorAt(0.5, consolestyle::teal);
    fill.setColorAt(1, consolestyle::amber);
    p.fillRect(bar, fill);
}

LevelMeter::LevelMeter(QWidget* parent) : AnimatedMeter(parent) {
    setFixedHeight(kHeight);
    setMinimumWidth(120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Starts from the segments of a zero level and peak, so the first step blends from an idle
    // meter.
    for (const auto& s : metersegments::segments(0, 0, kSegments)) shown_.push_back({s.height, s.color, false});
}

void LevelMeter::setLevels(double level, double peak) {
    if (level == level_ && peak == peak_) return;
    level_ = level;
    peak_ = peak;
    wake();
}

// Counted from the target segments, so the result reflects the last setLevels at once, even
// mid-animation.
int LevelMeter::litSegments() const {
    const auto target = metersegments::segments(level_, peak_, kSegments);
    return static_cast<int>(std::count_if(target.begin(), target.end(), [](const auto& s) { return s.lit; }));
}

bool LevelMeter::step(double ms) {
    const auto target = metersegments::segments(level_, peak_, kSegments);
    // Fraction of the remaining distance covered in this step: 16 ms moves 16/60, about 0.27 of
    // the way, and 60 ms or more lands exactly.
    const double t = std::min(1.0, ms / 60.0);
    bool moving = false;
    bool changed = false;
    for (int i = 0; i < kSegments; ++i) {
        Shown& s = shown_[i];
        const auto& goal = target[i];
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        // Within 0.05 the height snaps to its goal, so the easing ends instead of approaching
        // forever.
        const double height = std::abs(goal.height - s.height) < 0.05 ? goal.height : mix(s.height, goal.height);
        QColor color = goal.color;
        // Snapped once no screen could show the difference: a step of a
        // fraction of the last unit rounds back to where it was, and the
        // meter would keep the shared tick running without ever arriving.
        if (t < 1.0 && !nearlyEqual(s.color, goal.color))
            color = QColor::fromRgbF(mix(s.color.redF(), goal.color.redF()), mix(s.color.greenF(), goal.color.greenF()),
                                     mix(s.color.blueF(), goal.color.blueF()),
                                     mix(s.color.alphaF(), goal.color.alphaF()));
        // changed decides the repaint, while moving tells the caller whether to keep stepping; a
        // segment can change without still moving.
        if (height != s.height || color != s.color || goal.lit != s.glow) changed = true;
        s = {height, color, goal.lit};
        if (height != goal.height || color != goal.color) moving = true;
    }
    if (changed) update();
    return moving;
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), consolestyle::panel);  // the chassis' colour behind the segments
    p.setRenderHint(QPainter::Antialiasing);
    const double w = metersegments::segmentWidth(width(), kSegments);
    for (int i = 0; i < kSegments; ++i) {
        const Shown& s = shown_[i];
        // Segments sit side by side separated by kGap and are anchored to the bottom edge, so a
        // shorter segment rises from the baseline.
        const QRectF seg(i * (w + metersegments::kGap), height() - s.height, w, s.height);
        // A lit segment first gets a halo 2 px wider on each side and 2 px taller, drawn in its
        // colour at 0.175 alpha.
        if (s.glow) {
            p.setPen(Qt::NoPen);
            p.setBrush(consolestyle::withAlpha(s.color, 0.35 * 0.5));
            p.drawRoundedRect(seg.adjusted(-2, -2, 2, 0), 4, 4);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(s.color);
        p.drawRoundedRect(seg, 3, 3);
    }
}
