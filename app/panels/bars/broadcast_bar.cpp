/*
 * Builds the broadcast bar: a main Go live / Resume button, Pause, End, the listen link and a copy
 * button in one row, whose clicks are re-emitted as the bar's signals. State comes in only through
 * setInputs, which relabels, enables and restyles the buttons from an Inputs value and skips
 * identical updates. The link text is elided to the label's width, so it is redrawn both on new
 * inputs and on each resize.
 */
#include "app/panels/bars/broadcast_bar.h"
#include "app/theme.h"

#include "app/panels/common/console_style.h"
#include "app/panels/common/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// `dimmed`: how much of its strength a disabled button keeps.
QString buttonStyle(const QColor& fill, const QColor& text, const QColor& border,
                    double dimmed = 0.35) {
    // Example: with the default dimmed of 0.35 and an opaque fill, the disabled fill and border
    // fall to 35% alpha and the text to 50%. With dimmed at 1.0, fill and border keep their alpha
    // and the text stays at full strength.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1.4px solid %3; border-radius: 12px;"
                          " font-weight: bold; font-size: 15px; padding: 10px 22px; }"
                          "QPushButton:disabled { background: %4; color: %5; border-color: %6; }")
        .arg(fill.name(QColor::HexArgb), text.name(), border.name(QColor::HexArgb),
             consolestyle::withAlpha(fill, fill.alphaF() * dimmed).name(QColor::HexArgb),
             consolestyle::withAlpha(text, dimmed < 1 ? 0.5 : 1.0).name(QColor::HexArgb),
             consolestyle::withAlpha(border, border.alphaF() * dimmed).name(QColor::HexArgb));
}

}  // namespace

BroadcastBar::BroadcastBar(QWidget* parent)
    : QWidget(parent),
      main_(new QPushButton(this)),
      pause_(new QPushButton(QStringLiteral("Pause"), this)),
      end_(new QPushButton(QStringLiteral("End"), this)),
      link_(StudioTheme::plainLabel(this)),
      copy_(new QToolButton(this)) {
    setObjectName(QStringLiteral("broadcast-bar"));
    main_->setObjectName(QStringLiteral("go-live"));
    pause_->setObjectName(QStringLiteral("pause"));
    end_->setObjectName(QStringLiteral("end"));
    link_->setObjectName(QStringLiteral("listen-link"));
    copy_->setObjectName(QStringLiteral("copy-link"));
    for (auto* b : {main_, pause_, end_}) b->setCursor(Qt::PointingHandCursor);
    pause_->setStyleSheet(buttonStyle(StudioTheme::surface, StudioTheme::text, consolestyle::faint()));
    end_->setStyleSheet(buttonStyle(Qt::transparent, consolestyle::red, consolestyle::red));
    link_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    link_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored horizontally so a long link never widens the bar; showLink elides it to whatever
    // width it gets.
    link_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copy_->setIcon(icons::make(icons::Name::Link, StudioTheme::accentLight));
    consolestyle::makeIconButton(*copy_, QStringLiteral("Copy listen link"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(main_);
    row->addSpacing(8);
    row->addWidget(pause_);
    row->addSpacing(8);
    row->addWidget(end_);
    row->addSpacing(16);
    row->addWidget(link_, 1);
    row->addSpacing(6);
    row->addWidget(copy_);

    connect(main_, &QPushButton::clicked, this, &BroadcastBar::goLive);
    connect(pause_, &QPushButton::clicked, this, &BroadcastBar::pause);
    connect(end_, &QPushButton::clicked, this, &BroadcastBar::end);
    connect(copy_, &QToolButton::clicked, this, &BroadcastBar::share);
    // With built_ still false, this draws everything once, including the main button's style.
    setInputs({});
}

void BroadcastBar::setInputs(const Inputs& in) {
    // Identical inputs are a no-op, so callers may repeat a state without redrawing.
    if (built_ && in == inputs_) return;
    // The main button's stylesheet is rebuilt only on the first call or when onAir flips, the only
    // input it depends on.
    const bool onAirChanged = !built_ || in.onAir != inputs_.onAir;
    built_ = true;
    inputs_ = in;
    QString label;
    // Example: busy, off air and resumePending gives "Resuming…"; busy while on air still reads
    // "On air"; idle and off air with no pending resume gives "Go live".
    if (in.busy && !in.onAir)
        label = in.resumePending ? QStringLiteral("Resuming…") : QStringLiteral("Going live…");
    else
        label = in.onAir ? QStringLiteral("On air") : in.resumePending ? QStringLiteral("Resume") : QStringLiteral("Go live");
    main_->setText(label);
    main_->setEnabled(in.goLiveAllowed && !in.busy && !in.onAir);
    if (onAirChanged) {
        // On air the button is a status the operator must read, though it cannot be pressed.
        const QColor& fill = in.onAir ? consolestyle::red : StudioTheme::accent;
        main_->setStyleSheet(in.onAir ? buttonStyle(fill, StudioTheme::text, fill, 1.0)
                                      : buttonStyle(fill, StudioTheme::background, fill));
    }
    pause_->setEnabled(in.onAir && !in.busy);
    // End stays usable off air while resumePending is set, not only when on air.
    end_->setEnabled(!in.busy && (in.onAir || in.resumePending));
    copy_->setEnabled(in.listenUrl.has_value());
    showLink();
}

void BroadcastBar::showLink() {
    const QString text = inputs_.listenUrl.value_or(QStringLiteral("No listen link"));
    // Elided at the right to the label's current width, with 40 pixels as the floor when the label
    // is narrower.
    link_->setText(link_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, link_->width())));
    link_->setToolTip(StudioTheme::plainToolTip(inputs_.listenUrl.value_or(QString())));
    link_->setAccessibleName(QStringLiteral("Listen link: ") + text);
}

void BroadcastBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Re-elides the link, since its text was fitted to the old width.
    showLink();
}
