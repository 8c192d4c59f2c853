#include "app/panels/loudness_readout.h"

#include "app/panels/console_style.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Quieter than this is silence with noise on it, not programme.
constexpr double kFloorLufs = -70.0;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = StudioTheme::typeface(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    return label;
}

QLabel* value(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(StudioTheme::typeface(12, QFont::Bold));
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    // Wide enough for "−60.0": a changing figure never moves the meter, and
    // a fixed size spares the layout a pass for each new figure.
    label->setFixedSize(label->fontMetrics().horizontalAdvance(QStringLiteral("−60.0")) + 4,
                        label->sizeHint().height());
    return label;
}

void showText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

LoudnessReadout::LoudnessReadout(QWidget* parent)
    : QWidget(parent), momentary_(value(this)), shortTerm_(value(this)) {
    setObjectName(QStringLiteral("loudness-readout"));
    // Opaque in the strip's colour: a new figure redraws the readout alone,
    // not the strip and the console behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    momentary_->setObjectName(QStringLiteral("momentary-lufs"));
    shortTerm_->setObjectName(QStringLiteral("short-term-lufs"));
    setToolTip(QStringLiteral("Loudness of what listeners hear (EBU R128): momentary and short-term, in LUFS."));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addStretch();
    column->addWidget(caption(QStringLiteral("LUFS"), this));
    column->addSpacing(6);
    column->addWidget(caption(QStringLiteral("MOM"), this));
    column->addWidget(momentary_);
    column->addSpacing(6);
    column->addWidget(caption(QStringLiteral("SHORT"), this));
    column->addWidget(shortTerm_);
    setLoudness(std::nullopt, std::nullopt);
}

void LoudnessReadout::setLoudness(std::optional<double> momentary, std::optional<double> shortTerm) {
    showText(momentary_, figure(momentary));
    showText(shortTerm_, figure(shortTerm));
    momentary_->setAccessibleName(QStringLiteral("Momentary loudness ") + momentary_->text());
    shortTerm_->setAccessibleName(QStringLiteral("Short-term loudness ") + shortTerm_->text());
}

void LoudnessReadout::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), StudioTheme::surface);
}

QString LoudnessReadout::figure(std::optional<double> lufs) {
    if (!lufs || !std::isfinite(*lufs) || *lufs < kFloorLufs) return QStringLiteral("—");
    // Rounded first, so that −0.04 reads "0.0" and not "−0.0".
    const double rounded = std::round(*lufs * 10.0) / 10.0;
    const QString digits = QString::number(std::abs(rounded), 'f', 1);
    return rounded < 0 ? QStringLiteral("−") + digits : digits;
}
