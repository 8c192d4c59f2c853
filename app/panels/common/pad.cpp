/*
 * A toggle pad whose look fades between off and on. setOn records the state, shows it as checked
 * through StateToggle and animates mix_ toward 0 or 1 over 160 ms. Each animation step repaints,
 * and paintEvent blends fill, outline and text colours by mix_.
 */
#include "app/panels/common/pad.h"

#include "app/panels/common/console_style.h"

#include <QPainter>

Pad::Pad(const QString& label, const QColor& color, QWidget* parent) : StateToggle(parent), color_(color) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    QFont f = StudioTheme::typeface(10, QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(f);
    fade_.setDuration(160);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        mix_ = v.toDouble();
        update();
    });
}

void Pad::setOn(bool on) {
    // A repeated state returns early, so the running fade is not restarted.
    if (on == on_) return;
    on_ = on;
    showChecked(on);  // screen readers hear the pad as a toggle in this state
    fade_.stop();
    // Starting from the current mix_ lets a reversal mid-fade continue from where it is, without a
    // jump.
    fade_.setStartValue(mix_);
    fade_.setEndValue(on ? 1.0 : 0.0);
    fade_.start();
}

// The width is the label plus 10 px on each side; the height matches the fixed 26.
QSize Pad::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 20, 26}; }

void Pad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1 px outline on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Interpolates each channel, including alpha, linearly. For example, mix_ 0.5 between alpha 0
    // and 0.2 gives 0.1.
    const auto blend = [this](const QColor& off, const QColor& on) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * mix_,
                                off.greenF() + (on.greenF() - off.greenF()) * mix_,
                                off.blueF() + (on.blueF() - off.blueF()) * mix_,
                                off.alphaF() + (on.alphaF() - off.alphaF()) * mix_);
    };
    const QColor clear = consolestyle::withAlpha(color_, 0);
    p.setBrush(blend(clear, consolestyle::withAlpha(color_, 0.2)));
    p.setPen(QPen(blend(consolestyle::faint(), consolestyle::withAlpha(color_, 0.85)), 1));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(blend(StudioTheme::muted, color_));
    p.drawText(rect(), Qt::AlignCenter, text());
}
