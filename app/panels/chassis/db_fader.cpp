/*
 * Draws and drives the strip fader. capfaderthumb::paint draws the cap, and FaderSlider is a
 * vertical slider over 0..kSteps that paints its own track, lit part and cap instead of the
 * style's. DbFader sets a dB scale beside the slider and converts in both directions through
 * faderlaw. Slider values become gains emitted as gainChanged, and gains passed to setGain become
 * slider values. setGain blocks the slider's signals, so a gain that arrives from outside is never
 * emitted back.
 */
#include "app/panels/chassis/db_fader.h"
#include "app/theme.h"

#include "app/panels/chassis/fader_law.h"
#include "app/panels/common/console_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>

namespace capfaderthumb {

// The cap is always kAcross by kAlong, centred in box whatever box's size.
void paint(QPainter& p, const QRectF& box) {
    const QRectF cap(box.center().x() - kAcross / 2.0, box.center().y() - kAlong / 2.0, kAcross, kAlong);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    // Drop shadow: the cap's shape shifted 1.2 px right in translucent black, drawn first so the
    // cap hides all but its right edge.
    p.drawRoundedRect(cap.translated(1.2, 0), 3, 3);
    // Shaded across the travel, as a real cap catches the light.
    QLinearGradient shade(cap.topLeft(), cap.bottomLeft());
    shade.setColorAt(0, QColor(0xE9, 0xEE, 0xEC));
    shade.setColorAt(0.5, QColor(0xC9, 0xD1, 0xCE));
    shade.setColorAt(1, QColor(0xA9, 0xB3, 0xAF));
    p.setBrush(shade);
    p.setPen(QPen(QColor(0x20, 0x28, 0x25), 1));
    // Inset by half a pixel so the 1 px outline lands on whole pixels instead of straddling the
    // cap's edge.
    p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    for (int i = -1; i <= 1; ++i) {
        const double y = cap.center().y() + i * 4;
        p.drawLine(QPointF(cap.center().x() - 3.5, y), QPointF(cap.center().x() + 3.5, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(consolestyle::teal);
    // The index bar, 10 by 3 px, sits on the cap's centre line, which marks the value.
    p.drawRoundedRect(QRectF(cap.center().x() - 5, cap.center().y() - 1.5, 10, 3), 1, 1);
    // Restores the caller's painter state, since pen, brush and render hints were changed above.
    p.restore();
}

}  // namespace capfaderthumb

FaderSlider::FaderSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    // With kSteps 1000: page step 50 (5 % of travel) and single step 10 (1 %).
    setRange(0, kSteps);
    setPageStep(kSteps / 20);
    setSingleStep(kSteps / 100);
    // Cap width plus 1 px on each side, so the cap is never clipped.
    setMinimumWidth(capfaderthumb::kAcross + 2);
    setMinimumHeight(80);
    setCursor(Qt::PointingHandCursor);
    // The cap is drawn here; the style still works out its size for dragging.
    setStyleSheet(QStringLiteral("QSlider::handle:vertical { height: %1px; margin: 0; }"
                                 "QSlider::groove:vertical { width: %2px; }")
                      .arg(capfaderthumb::kAlong)
                      .arg(capfaderthumb::kAcross));
}

// Nothing is drawn by QSlider itself. travel is the height minus one cap, so the cap's centre
// stays half a cap inside each end. Example: height 214 gives travel 200; value 750 gives fraction
// 0.75 and capCentre 7 + 200 × 0.25 = 57.
void FaderSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double travel = height() - capfaderthumb::kAlong;
    // The max(1, …) keeps the division defined if minimum and maximum are ever equal.
    const double fraction = double(value() - minimum()) / std::max(1, maximum() - minimum());
    const double capCentre = capfaderthumb::kAlong / 2.0 + travel * (1.0 - fraction);
    const double x = width() / 2.0;
    const QRectF track(x - 1.5, capfaderthumb::kAlong / 2.0, 3, travel);
    p.setPen(Qt::NoPen);
    p.setBrush(consolestyle::meterBack);
    p.drawRoundedRect(track, 1.5, 1.5);
    p.setBrush(consolestyle::withAlpha(consolestyle::teal, 0.55));
    // The lit part runs from the cap's centre down to the track's bottom, so it grows as the fader
    // rises.
    p.drawRoundedRect(QRectF(track.left(), capCentre, 3, track.bottom() - capCentre), 1.5, 1.5);
    // The box spans the full width, so the cap is centred across the slider.
    capfaderthumb::paint(p, QRectF(0, capCentre - capfaderthumb::kAlong / 2.0, width(), capfaderthumb::kAlong));
}

DbFader::DbFader(const QString& accessibleName, QWidget* parent) : QWidget(parent), slider_(new FaderSlider(this)) {
    slider_->setAccessibleName(accessibleName);
    slider_->setObjectName(QStringLiteral("fader"));
    auto* scale = new QVBoxLayout();
    scale->setContentsMargins(0, 0, 0, 0);
    // Fixed labels, evenly spaced with a stretch between each pair and none at the ends, so "+6"
    // sits at the top and "-∞" at the bottom.
    const QStringList marks = {QStringLiteral("+6"), QStringLiteral("0"), QStringLiteral("-10"), QStringLiteral("-20"),
                               QStringLiteral("-∞")};
    for (int i = 0; i < marks.size(); ++i) {
        auto* mark = StudioTheme::plainLabel(marks[i], this);
        mark->setFont(StudioTheme::typeface(10));
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
        mark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        scale->addWidget(mark);
        if (i + 1 < marks.size()) scale->addStretch();
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addLayout(scale);
    row->addWidget(slider_, 1);
    // Fires for drags, keys and wheel alike. Example: v 500 gives position 0.5, then -27 dB, then
    // a gain of about 0.0447.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int v) { emit gainChanged(faderlaw::faderToGain(double(v) / FaderSlider::kSteps)); });
}

void DbFader::setGain(double gain) {
    // While the operator drags, the cap follows the hand, not the echo.
    if (slider_->isSliderDown()) return;
    // Example: gain 1 is 0 dB, which is position 60 / 66 ≈ 0.909, so v is 909.
    const int v = static_cast<int>(std::lround(faderlaw::gainToFader(gain) * FaderSlider::kSteps));
    // An unchanged value returns early, which skips the repaint.
    if (v == slider_->value()) return;
    // Without the blocker, setValue would fire valueChanged and emit the incoming gain straight
    // back out as gainChanged.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(v);
    slider_->update();
}
