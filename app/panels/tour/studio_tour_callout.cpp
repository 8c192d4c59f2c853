/*
 * Draws the tour's card and turns its button clicks into calls on the three public hooks. The card
 * is a fixed-size translucent frame with a drop shadow, and its paintEvent draws its own rounded
 * surface and accent outline. Inside are a header row (icon tile, title, counter), the wrapping
 * body, the progress dots and a button row. showStep fills every part from the step table. The
 * constructor calls it for step 0, so the card never shows empty labels. The nested IconTile and
 * ProgressDots each hold one value and schedule a repaint when it is set.
 */
#include "app/panels/tour/studio_tour_callout.h"

#include "app/panels/tour/studio_tour_painters.h"
#include "app/panels/tour/studio_tour_placement.h"
#include "app/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Corner radius of the card outline drawn in paintEvent.
constexpr qreal kCorner = 18;

// Calls a copy of the hook, so the callable stays alive even if the call reassigns or clears the
// hook it came from. An empty hook is skipped.
void call(const std::function<void()>& callback) {
    if (auto copy = callback) copy();
}

}  // namespace

class TourCallout::IconTile : public QWidget {
public:
    // With the 8-px inset in paintEvent, 40 px leaves a 24x24 box for the icon, which matches the
    // icon grid, so it is drawn at scale 1.
    explicit IconTile(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
    void setIcon(StudioTourIcon icon) {
        icon_ = icon;
        // The icon is only drawn in paintEvent, so changing it must schedule a repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = StudioTheme::accent;
        // An alpha of 38 out of 255 gives a faint accent tile behind the brighter icon strokes.
        fill.setAlpha(38);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // 40 - 8 - 8 = 24 on each axis.
        paintStudioTourIcon(p, QRectF(rect()).adjusted(8, 8, -8, -8), icon_,
                            StudioTheme::accentLight);
    }

private:
    // Shown only until the constructor's showStep(0) sets the first step's icon.
    StudioTourIcon icon_ = StudioTourIcon::wavingHand;
};

// One dot a step; the current one a wide teal pill.
class TourCallout::ProgressDots : public QWidget {
public:
    // Eight pixels is the pill's height. Dots are 6 tall and drawn at y = 1, which centres them in
    // the row.
    explicit ProgressDots(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }
    void setCurrent(int current) {
        current_ = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        qreal x = 0;
        // Dots are 6 wide and the current pill is 16, each followed by a 6-px gap. With n steps
        // the row is 12n + 4 px wide, and the pill shifts the dots after it 10 px to the right.
        for (int i = 0; i < kStudioTourStepCount; ++i) {
            const bool now = i == current_;
            const qreal w = now ? 16 : 6;
            p.setBrush(now ? StudioTheme::accent : QColor(0x4A, 0x55, 0x50));
            p.drawRoundedRect(QRectF(x, now ? 0 : 1, w, now ? 8 : 6), 4, 4);
            x += w + 6;
        }
    }

private:
    // Not range-checked. A value outside the step range highlights no dot.
    int current_ = 0;
};

TourCallout::TourCallout(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("studio-tour-callout"));
    // The size comes from the shared geometry constants, so the placement math, which assumes
    // cardWidth x cardHeight, matches the real card.
    setFixedSize(int(StudioTourGeometry::cardWidth), int(StudioTourGeometry::cardHeight));
    // Keeps the corners outside the rounded outline see-through, since paintEvent fills only the
    // rounded rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 160));
    setGraphicsEffect(shadow);

    icon_ = new IconTile(this);
    title_ = StudioTheme::plainLabel(this);
    title_->setObjectName(QStringLiteral("studio-tour-title"));
    title_->setFont(StudioTheme::typeface(17, QFont::Bold));
    counter_ = StudioTheme::plainLabel(this);
    counter_->setObjectName(QStringLiteral("studio-tour-counter"));
    counter_->setFont(StudioTheme::typeface(12, QFont::DemiBold));
    body_ = StudioTheme::plainLabel(this);
    body_->setObjectName(QStringLiteral("studio-tour-body"));
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body_->setFont(StudioTheme::typeface(13));
    // Title and body use the text colour; the counter below uses the muted colour.
    for (QLabel* label : {title_, body_})
        label->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    counter_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    dots_ = new ProgressDots(this);

    // Skip is not a member: only its click connection needs it, while showStep changes Back and
    // Next.
    auto* skip = new QPushButton(QStringLiteral("Skip tour"), this);
    skip->setObjectName(QStringLiteral("studio-tour-skip"));
    back_ = new QPushButton(QStringLiteral("Back"), this);
    back_->setObjectName(QStringLiteral("studio-tour-back"));
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("studio-tour-next"));
    next_->setDefault(true);
    // The shared flat style: %1 is the resting colour and %2 the hover/focus colour.
    const QString flat = QStringLiteral(
        "QPushButton { color: %1; background: transparent; border: none; padding: 8px 12px;"
        " font-weight: 600; }"
        "QPushButton:hover, QPushButton:focus { color: %2; }");
    skip->setStyleSheet(flat.arg(StudioTheme::muted.name(), StudioTheme::text.name()));
    back_->setStyleSheet(flat.arg(StudioTheme::text.name(), StudioTheme::accentLight.name()));
    // Next is a filled accent pill. On focus it shows a 2-px border in the text colour in place of
    // the platform outline.
    next_->setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
        " padding: 8px 20px; font-weight: 700; }"
        "QPushButton:focus { outline: none; border: 2px solid %3; }")
                             .arg(StudioTheme::background.name(), StudioTheme::accent.name(),
                                  StudioTheme::text.name()));
    for (QPushButton* button : {skip, back_, next_}) {
        button->setFont(StudioTheme::typeface(13, QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
    }
    // The overlay fills these hooks. Until it does, a click does nothing, because call skips empty
    // functions.
    connect(skip, &QPushButton::clicked, this, [this] { call(onSkip); });
    connect(back_, &QPushButton::clicked, this, [this] { call(onBack); });
    connect(next_, &QPushButton::clicked, this, [this] { call(onNext); });

    // Title has stretch 1, which pushes the counter to the right edge. The counter is top-aligned
    // so it stays level with the title's first line.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon_);
    header->addWidget(title_, 1);
    header->addWidget(counter_, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(skip);
    // The stretch keeps Skip on the left and Back and Next together on the right.
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(10);
    column->addLayout(header);
    // The body takes all spare height inside the fixed-size card, so short texts leave the dots
    // and buttons at the bottom.
    column->addWidget(body_, 1);
    column->addWidget(dots_);
    column->addLayout(buttons);
    showStep(0);
}

// The index must be inside the step table. The overlay clamps its index before passing it here.
void TourCallout::showStep(int index) {
    // std::array::at throws std::out_of_range for an index outside the table.
    const StudioTourStep& step = studioTourSteps().at(index);
    icon_->setIcon(step.icon);
    title_->setText(step.title);
    // Shown one-based: index 0 reads "1 / " followed by the step count.
    counter_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(kStudioTourStepCount));
    body_->setText(step.body);
    dots_->setCurrent(index);
    // Back is hidden on the first step, where going back has no earlier step to show.
    back_->setVisible(index > 0);
    // On the last step Next reads "Done". The overlay's onNext finishes the tour at that index
    // instead of advancing.
    const bool last = index == kStudioTourStepCount - 1;
    next_->setText(last ? QStringLiteral("Done") : QStringLiteral("Next"));
}

void TourCallout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(StudioTheme::accent, 1.5));
    p.setBrush(StudioTheme::surface);
    // Inset by 0.75, half the 1.5-px pen, so the whole stroke lies inside the widget and is not
    // clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kCorner, kCorner);
}
