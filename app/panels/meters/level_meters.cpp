#include "app/panels/meters/level_meters.h"

#include "app/panels/common/console_style.h"
#include "app/panels/meters/meter_segments.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kMoveMs = 60;
// A move is shown in whole steps of 10 ms, so that each look a segment passes
// through is drawn once and blitted after.
constexpr int kMoveSteps = 6;
// Looks kept for each segment: its three settled ones and the steps between
// them; the oldest goes first.
constexpr std::size_t kKeptLooks = 32;
// The vertical meter's corners are rounded over this many rows at each end.
constexpr int kCornerRows = 3;
// A lit segment's glow reaches this far beyond it.
constexpr double kGlow = 2;

}  // namespace

VerticalVu::VerticalVu(QWidget* parent) : AnimatedMeter(parent) {
    setFixedWidth(14);
    // Opaque, so a level change repaints the meter alone, never the strip behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VerticalVu::setLevel(double level) {
    level = std::clamp(level, 0.0, 1.0);
    if (level == target_) return;
    target_ = level;
    wake();
}

bool VerticalVu::step(double) {
    if (shown_ != target_) {
        shown_ = target_;
        update();
    }
    return false;
}

void VerticalVu::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (corners_.size() != size() * ratio) {
        QImage corners(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        corners.setDevicePixelRatio(ratio);
        corners.fill(StudioTheme::surface);  // the strip's own colour in the corners
        QPainter mask(&corners);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.setCompositionMode(QPainter::CompositionMode_Clear);
        mask.setPen(Qt::NoPen);
        mask.setBrush(Qt::black);
        mask.drawRoundedRect(QRectF(rect()), kCornerRows, kCornerRows);
        mask.end();
        corners_ = QPixmap::fromImage(corners);
    }
    QPainter p(this);
    const QRectF box = rect();
    const double barHeight = box.height() * shown_;
    // The unlit part and the bar meet on the same edge, so no pixel is filled twice.
    p.fillRect(QRectF(box.left(), box.top(), box.width(), box.height() - barHeight),
               consolestyle::meterBack);
    if (barHeight > 0) {
        const QRectF bar(box.left(), box.bottom() - barHeight, box.width(), barHeight);
        QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
        fill.setColorAt(0, StudioTheme::accent);
        fill.setColorAt(0.5, consolestyle::teal);
        fill.setColorAt(1, consolestyle::amber);
        p.fillRect(bar, fill);
    }
    // Only the rows with rounded corners: the rest of the mask is clear.
    const int round = std::min(kCornerRows, height() / 2);
    for (const int top : {0, height() - round}) {
        const QRect rows(0, top, width(), round);
        p.drawPixmap(rows, corners_, QRect(rows.topLeft() * ratio, rows.size() * ratio));
    }
}

LevelMeter::LevelMeter(QWidget* parent) : AnimatedMeter(parent) {
    setFixedHeight(kHeight);
    setMinimumWidth(120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (const auto& s : metersegments::segments(0, 0, kSegments)) shown_.push_back({s.height, s.color, false});
    goal_ = from_ = shown_;
    moved_ = kMoveMs;
}

void LevelMeter::setLevels(double level, double peak) {
    if (level == level_ && peak == peak_) return;
    level_ = level;
    peak_ = peak;
    std::vector<Shown> goal;
    for (const auto& s : metersegments::segments(level_, peak_, kSegments))
        goal.push_back({s.height, s.color, s.lit});
    if (goal == goal_) return;  // the same segments lit: nothing moves
    goal_ = std::move(goal);
    from_ = shown_;
    moved_ = 0;
    wake();
}

int LevelMeter::litSegments() const {
    return static_cast<int>(std::count_if(goal_.begin(), goal_.end(), [](const Shown& s) { return s.glow; }));
}

QRectF LevelMeter::segmentBox(int i, double height) const {
    const double w = metersegments::segmentWidth(width(), kSegments);
    return {i * (w + metersegments::kGap) - kGlow, kHeight - height - kGlow, w + 2 * kGlow, height + kGlow};
}

bool LevelMeter::step(double ms) {
    moved_ = std::min(kMoveMs, moved_ + ms);
    const double t = std::floor(moved_ / kMoveMs * kMoveSteps) / kMoveSteps;
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    // Only the segments that moved are drawn again, marked once: each
    // update() call costs more than the union.
    QRect moved;
    for (int i = 0; i < kSegments; ++i) {
        const Shown& a = from_[i];
        const Shown& b = goal_[i];
        const Shown next =
            t >= 1.0 ? b
                     : Shown{mix(a.height, b.height),
                             QColor::fromRgbF(mix(a.color.redF(), b.color.redF()), mix(a.color.greenF(), b.color.greenF()),
                                              mix(a.color.blueF(), b.color.blueF()),
                                              mix(a.color.alphaF(), b.color.alphaF())),
                             b.glow};
        if (next == shown_[i]) continue;
        moved |= segmentBox(i, std::max(next.height, shown_[i].height)).toAlignedRect();
        shown_[i] = next;
    }
    if (!moved.isEmpty()) update(moved);
    return t < 1.0;
}

void LevelMeter::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), consolestyle::panel);  // the chassis' colour behind the segments
    for (int i = 0; i < kSegments; ++i) {
        const Shown& s = shown_[i];
        const QRect box = segmentBox(i, s.height).toAlignedRect();
        if (event->region().intersects(box)) p.drawPixmap(box.topLeft(), look(i));
    }
}

QRectF LevelMeter::segmentRect(int i, double height) const {
    const double w = metersegments::segmentWidth(width(), kSegments);
    return {i * (w + metersegments::kGap), kHeight - height, w, height};
}

void LevelMeter::drawSegment(QPainter& p, const QRectF& seg, const Shown& s) {
    p.setPen(Qt::NoPen);
    if (s.glow) {
        p.setBrush(consolestyle::withAlpha(s.color, 0.35 * 0.5));
        p.drawRoundedRect(seg.adjusted(-2, -2, 2, 0), 4, 4);
    }
    p.setBrush(s.color);
    p.drawRoundedRect(seg, 3, 3);
}

const QPixmap& LevelMeter::look(int i) {
    const qreal ratio = devicePixelRatioF();
    if (looksWidth_ != width() || looksRatio_ != ratio) {
        looks_.assign(kSegments, {});
        looksWidth_ = width();
        looksRatio_ = ratio;
    }
    const Shown& s = shown_[i];
    for (const auto& [look, pixmap] : looks_[i])
        if (look == s) return pixmap;
    // Drawn on clear at the segment's own fraction of a pixel, so the blit
    // lands exactly where drawing would.
    const QRect box = segmentBox(i, s.height).toAlignedRect();
    QPixmap pixmap(box.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-box.topLeft());
    drawSegment(p, segmentRect(i, s.height), s);
    p.end();
    if (looks_[i].size() == kKeptLooks) looks_[i].erase(looks_[i].begin());
    looks_[i].emplace_back(s, pixmap);
    return looks_[i].back().second;
}
