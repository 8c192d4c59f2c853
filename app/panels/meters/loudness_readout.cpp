#include "app/panels/meters/loudness_readout.h"

#include "app/theme.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// Quieter than this is silence with noise on it, not programme.
constexpr double kFloorLufs = -70.0;
// More figures than a service's loudness passes through, yet only a few
// hundred kilobytes of pixmaps.
constexpr int kKeptFigures = 256;

// Top to bottom; each caption sits over its figure, the groups further apart.
enum Row { kLufsCaption, kMomCaption, kMomFigure, kShortCaption, kShortFigure, kRows };
constexpr int kGapBelow[kRows] = {8, 2, 8, 2, 0};
const char* const kCaptions[kRows] = {"LUFS", "MOM", nullptr, "SHORT", nullptr};

// A line's height as text is laid out, which rounds the font's fractional
// height up where QFontMetrics::height() may round it down.
int lineHeight(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, 0, text).height();
}

QFont captionFont() {
    QFont f = StudioTheme::typeface(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

// The figures are read from the widget when asked, so a new figure costs a
// screen reader nothing until it looks.
class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(LoudnessReadout* readout)
        : QAccessibleWidget(readout, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<LoudnessReadout*>(widget())->spokenFigures();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* readoutAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(LoudnessReadout::staticMetaObject.className()))
        return new ReadoutAccessible(static_cast<LoudnessReadout*>(object));
    return nullptr;
}

}  // namespace

LoudnessReadout::LoudnessReadout(QWidget* parent)
    : AnimatedMeter(parent),
      captionFont_(captionFont()),
      figureFont_(StudioTheme::typeface(12, QFont::Bold)),
      captionHeight_(lineHeight(captionFont_, QStringLiteral("LUFS"))),
      figureHeight_(lineHeight(figureFont_, QStringLiteral("−60.0"))) {
    static const bool accessible = (QAccessible::installFactory(readoutAccessible), true);
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("loudness-readout"));
    // Opaque in the strip's colour: a new figure redraws the readout alone,
    // not the strip and the console behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral(
        "Loudness of what listeners hear (EBU R128): momentary and short-term, in LUFS."));
    // Wide enough for "−60.0": a changing figure never moves the meter.
    width_ = QFontMetrics(figureFont_).horizontalAdvance(QStringLiteral("−60.0")) + 4;
    const QFontMetrics captions(captionFont_);
    for (const char* caption : kCaptions)
        if (caption) width_ = std::max(width_, captions.horizontalAdvance(QLatin1String(caption)));
    setLoudness(std::nullopt, std::nullopt);
}

QSize LoudnessReadout::sizeHint() const {
    int height = 0;
    for (int row = 0; row < kRows; ++row) height += rowBox(row).height() + kGapBelow[row];
    return {width_, height};
}

QRect LoudnessReadout::rowBox(int row) const {
    // Drawn from the bottom edge up, as the strip's meter is.
    int bottom = height();
    for (int below = kRows - 1; below > row; --below)
        bottom -= (kCaptions[below] ? captionHeight_ : figureHeight_) + kGapBelow[below - 1];
    const int h = kCaptions[row] ? captionHeight_ : figureHeight_;
    return {0, bottom - h, width(), h};
}

void LoudnessReadout::setLoudness(std::optional<double> momentary,
                                  std::optional<double> shortTerm) {
    QString& momentaryText = figures_[kMomentary].text;
    QString& shortTermText = figures_[kShortTerm].text;
    const QString newMomentary = figure(momentary), newShortTerm = figure(shortTerm);
    if (newMomentary == momentaryText && newShortTerm == shortTermText) return;
    momentaryText = newMomentary;
    shortTermText = newShortTerm;
    wake();
}

bool LoudnessReadout::step(double) {
    bool changed = false;
    for (int which : {kMomentary, kShortTerm}) {
        Figure& f = figures_[which];
        if (f.shown == f.text) continue;
        f.shown = f.text;
        update(rowBox(which == kMomentary ? kMomFigure : kShortFigure));
        changed = true;
    }
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    return false;
}

QString LoudnessReadout::spokenFigures() const {
    return QStringLiteral("Momentary loudness %1, short-term loudness %2")
        .arg(momentaryText(), shortTermText());
}

void LoudnessReadout::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), StudioTheme::surface);
    for (int row = 0; row < kRows; ++row) {
        const QRect box = rowBox(row);
        if (!event->region().intersects(box)) continue;
        if (!kCaptions[row]) {
            const Figure& f = figures_[row == kMomFigure ? kMomentary : kShortTerm];
            p.drawPixmap(box.topLeft(), figurePixmap(f.shown, box.size()));
            continue;
        }
        p.setFont(captionFont_);
        p.setPen(StudioTheme::muted);
        p.drawText(box, Qt::AlignHCenter, QLatin1String(kCaptions[row]));
    }
}

QPixmap LoudnessReadout::figurePixmap(const QString& text, QSize size) const {
    // Laying out text costs far more than a blit, and programme loudness
    // keeps to a few dozen figures: each is drawn once and kept.
    const qreal ratio = devicePixelRatioF();
    if (figureSize_ != size || figureRatio_ != ratio || figurePixmaps_.size() > kKeptFigures) {
        figurePixmaps_.clear();
        figureSize_ = size;
        figureRatio_ = ratio;
    }
    QPixmap& pixmap = figurePixmaps_[text];
    if (!pixmap.isNull()) return pixmap;
    pixmap = QPixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(StudioTheme::surface);
    QPainter p(&pixmap);
    p.setFont(figureFont_);
    p.setPen(StudioTheme::text);
    p.drawText(QRect(QPoint(), size), Qt::AlignHCenter, text);
    return pixmap;
}

QString LoudnessReadout::figure(std::optional<double> lufs) {
    if (!lufs || !std::isfinite(*lufs) || *lufs < kFloorLufs) return QStringLiteral("—");
    // Rounded first, so that −0.04 reads "0.0" and not "−0.0".
    const double rounded = std::round(*lufs * 10.0) / 10.0;
    const QString digits = QString::number(std::abs(rounded), 'f', 1);
    return rounded < 0 ? QStringLiteral("−") + digits : digits;
}
