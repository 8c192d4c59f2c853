/*
 * Draws the two workspace cards of the top bar and keeps them in step with the chosen workspace.
 * Each card animates a mix_ fraction from 0 to 1 over 200 ms when its selection changes, and
 * paintEvent blends fill, outline, text, icon and shadow depth by that fraction, so the drawing
 * follows the animation rather than the checked state directly. The switcher lays both cards in a
 * row, turns their clicks into workspaceChosen, and sets the selection through setWorkspace.
 */
#include "app/panels/bars/studio_mode.h"

#include "app/panels/common/console_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// Interpolates each RGBA channel linearly in floating point: t of 0 gives a and 1 gives b; for
// example a red of 0.2 towards 0.6 at t 0.25 gives 0.3.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

StudioModeCard::StudioModeCard(Look look, QWidget* parent) : StateToggle(parent), look_(std::move(look)) {
    // Minimum and maximum come from the two size hints: the width may range from 168 to 214 while
    // the height stays 58.
    setMinimumSize(minimumSizeHint());
    setMaximumSize(sizeHint());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setText(look_.title);
    setAccessibleName(look_.title + QStringLiteral(". ") + look_.subtitle);
    fade_.setDuration(200);
    // Each animation step only stores the fraction and repaints; paintEvent reads mix_ and nothing
    // else about the fade.
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        mix_ = v.toDouble();
        update();
    });
}

void StudioModeCard::setSelected(bool selected) {
    // Returning when nothing changes keeps repeated setWorkspace calls from restarting a running
    // fade.
    if (selected == isChecked()) return;
    showChecked(selected);
    fade_.stop();
    // Starting from the current mix_ rather than 0 or 1 means a reversal mid-fade carries on from
    // what is drawn; for example a fade-in at 0.4 reversed runs from 0.4 to 0 over the 200 ms.
    fade_.setStartValue(mix_);
    fade_.setEndValue(selected ? 1.0 : 0.0);
    fade_.start();
}

void StudioModeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow: 2 on each side, 1 above and 4 below, where the lowered
    // shadow shows.
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
    const QColor restBack = StudioTheme::surface;
    const QColor restLine = consolestyle::faint();
    QColor back, line, textColor, iconColor;
    double raise;
    // Outlined cards keep the theme text and a 16 % accent tint, and their shadow sinks as they
    // are selected (raise 1 down to 0); filled cards take the full accent, switch text and icon to
    // the background colour for contrast, and rise (raise 1 up to 3).
    if (look_.outlined) {
        back = blend(restBack, consolestyle::withAlpha(look_.accent, 0.16), mix_);
        line = blend(restLine, look_.accent, mix_);
        textColor = StudioTheme::text;
        iconColor = consolestyle::teal;
        raise = 1 - mix_;
    } else {
        back = blend(restBack, look_.accent, mix_);
        line = blend(restLine, look_.accent, mix_);
        textColor = blend(StudioTheme::text, StudioTheme::background, mix_);
        iconColor = blend(consolestyle::teal, StudioTheme::background, mix_);
        raise = 1 + 2 * mix_;
    }
    // A soft shadow: accent-coloured under a filled selection, dark otherwise.
    const QColor shadow = look_.outlined ? QColor(0, 0, 0, 90) : blend(QColor(0, 0, 0, 90),
                                                                        consolestyle::withAlpha(look_.accent, 0.45), mix_);
    // Three layers, widest first, each grown by i and pushed down by raise, with alpha scaled by
    // raise/(3i): at raise 3 the innermost layer gets the shadow's full alpha and the outermost a
    // third of it; at raise 0 the shadow vanishes.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(consolestyle::withAlpha(shadow, shadow.alphaF() * raise / (i * 3.0)));
        p.drawRoundedRect(box.translated(0, raise).adjusted(-i, -i + 1, i, i), 14 + i, 14 + i);
    }
    p.setBrush(back);
    p.setPen(QPen(line, 1.2));
    p.drawRoundedRect(box, 14, 14);

    // On a 214-wide card the box runs from 2 to 212, the icon from 16 to 38, and the text from 50
    // to 200: 150 pixels for title and subtitle.
    const QRectF iconBox(box.left() + 14, box.center().y() - 11, 22, 22);
    icons::make(look_.icon, iconColor, 22).paint(&p, iconBox.toRect());
    const double textLeft = iconBox.right() + 12;
    const double textWidth = box.right() - 12 - textLeft;
    p.setPen(textColor);
    const QFont big = StudioTheme::typeface(15, QFont::ExtraBold);
    p.setFont(big);
    p.drawText(QRectF(textLeft, box.top() + 8, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(big).elidedText(look_.title, Qt::ElideRight, int(textWidth)));
    QFont small = StudioTheme::typeface(11);
    p.setFont(small);
    // The subtitle sits below the title at 75 % of the title colour's alpha, elided to the same
    // width.
    p.setPen(consolestyle::withAlpha(textColor, 0.75));
    const QString sub = QFontMetrics(small).elidedText(look_.subtitle, Qt::ElideRight, int(textWidth));
    p.drawText(QRectF(textLeft, box.top() + 29, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, sub);
}

StudioModeSwitcher::StudioModeSwitcher(QWidget* parent)
    : QWidget(parent),
      live_(new StudioModeCard({QStringLiteral("Live"), QStringLiteral("Mixer & broadcast"), icons::Name::Equaliser,
                                StudioTheme::accent, false},
                               this)),
      advance_(new StudioModeCard({QStringLiteral("AI & Advance"), QStringLiteral("Board & gallery"),
                                   icons::Name::Sparkle, consolestyle::red, true},
                                  this)) {
    live_->setObjectName(QStringLiteral("studio-mode-live"));
    advance_->setObjectName(QStringLiteral("studio-mode-advance"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);  // the cards' shadows take 2 on each side: 10 apart as drawn
    row->addWidget(live_);
    row->addWidget(advance_);
    // Clicks only emit workspaceChosen; the cards' drawn selection changes when setWorkspace is
    // called.
    connect(live_, &QAbstractButton::clicked, this, [this] { emit workspaceChosen(StudioWorkspace::Live); });
    connect(advance_, &QAbstractButton::clicked, this, [this] { emit workspaceChosen(StudioWorkspace::Advance); });
    // Starting on Live leaves one card selected before any outside call.
    setWorkspace(StudioWorkspace::Live);
}

void StudioModeSwitcher::setWorkspace(StudioWorkspace workspace) {
    // Each card ignores a call that matches its state, so a change fades exactly one card in and
    // the other out.
    live_->setSelected(workspace == StudioWorkspace::Live);
    advance_->setSelected(workspace == StudioWorkspace::Advance);
}
