/*
 * Assembles one channel strip. On top is a header with the title and the optional CUE and M pads.
 * Below it sits a body row with the fader and vertical meter between two stretches, and then a
 * footer slot. The setters pass values down to the fader, pads and meter. The strip re-emits the
 * fader's gainChanged and the pads' clicks as its own signals.
 */
#include "app/panels/chassis/strip.h"
#include "app/theme.h"

#include "app/panels/chassis/db_fader.h"
#include "app/panels/common/pad.h"
#include "app/panels/common/console_style.h"
#include "app/panels/meters/level_meters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// options is moved into options_ before fader_ reads options_.label, so options_ must stay
// declared ahead of fader_.
Strip::Strip(Options options, QWidget* footer, QWidget* parent)
    : QFrame(parent),
      options_(std::move(options)),
      fader_(new DbFader(options_.label + QStringLiteral(" fader"), this)),
      meter_(new VerticalVu(this)),
      body_(new QHBoxLayout()),
      footer_(footer),
      footerSlot_(new QWidget(this)) {
    // For example, the label "Mic" gives the object name "strip-mic".
    setObjectName(QStringLiteral("strip-") + options_.label.toLower());
    setAccessibleName(options_.label + QStringLiteral(" strip"));
    meter_->setAccessibleName(options_.label + QStringLiteral(" level"));
    meter_->setObjectName(QStringLiteral("meter"));

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* title = StudioTheme::plainLabel(options_.label, this);
    title->setFont(StudioTheme::typeface(13, QFont::Bold));
    // As tall as the pads, so every strip's fader starts at the same height.
    title->setFixedHeight(26);
    title->setStyleSheet(
        QStringLiteral("color: %1;").arg((options_.highlighted ? consolestyle::teal : StudioTheme::text).name()));
    header->addWidget(title);
    header->addStretch();
    // A hidden pad leaves cue_ or mute_ null; setCued and setMuted check for that.
    if (options_.showCue) {
        cue_ = new Pad(QStringLiteral("CUE"), consolestyle::teal, this);
        cue_->setAccessibleName(options_.label + QStringLiteral(" cue"));
        header->addWidget(cue_);
        connect(cue_, &Pad::clicked, this, &Strip::cueClicked);
    }
    if (options_.showMute) {
        mute_ = new Pad(QStringLiteral("M"), consolestyle::red, this);
        mute_->setAccessibleName(options_.label + QStringLiteral(" mute"));
        header->addWidget(mute_);
        connect(mute_, &Pad::clicked, this, &Strip::muteClicked);
    }

    body_->setSpacing(12);
    // Equal stretches on both sides keep the fader and meter centred. addBesideMeter relies on the
    // trailing stretch being the last item.
    body_->addStretch(1);
    body_->addWidget(fader_);
    body_->addWidget(meter_);
    body_->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addLayout(header);
    column->addLayout(body_, 1);
    // The stretch above the footer pushes it to the bottom when setFooterHeight makes the slot
    // taller than the footer.
    auto* slot = new QVBoxLayout(footerSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addStretch(1);
    // A null footer is allowed: the slot stays empty and footerHint returns 0.
    if (footer) slot->addWidget(footer);
    column->addWidget(footerSlot_);
    connect(fader_, &DbFader::gainChanged, this, &Strip::gainChanged);
}

void Strip::setGain(double gain) { fader_->setGain(gain); }
void Strip::setMuted(bool muted) {
    if (mute_) mute_->setOn(muted);
}
void Strip::setCued(bool cued) {
    if (cue_) cue_->setOn(cued);
}
void Strip::setLevel(double level) { meter_->setLevel(level); }
// Before the trailing stretch, so the readout stays beside the meter.
void Strip::addBesideMeter(QWidget* readout) { body_->insertWidget(body_->count() - 1, readout); }

// Measures the footer itself, not the slot, so a minimum height set earlier does not inflate the
// result.
int Strip::footerHint() const { return footer_ ? footer_->sizeHint().height() : 0; }

// Only a minimum, so the slot can still grow beyond it.
void Strip::setFooterHeight(int height) { footerSlot_->setMinimumHeight(height); }

void Strip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the pen width keeps the 1.2 px highlighted border, or 1 px plain one,
    // inside the widget.
    const double width = options_.highlighted ? 1.2 : 1.0;
    const QColor border = options_.highlighted ? consolestyle::withAlpha(consolestyle::teal, 0.45) : consolestyle::faint();
    p.setPen(QPen(border, width));
    p.setBrush(StudioTheme::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
}
