/*
 * Builds the reel's play/pause button and position slider and keeps them in step with the lightbox
 * state's player. A click or a drag is handed to the state as a detached task (togglePlay or
 * seek). Both widgets are redrawn by follow, which runs once at construction, on each change of
 * the state, and on a timer every kFollowMs. follow also starts and stops that timer, so the timer
 * runs only while the player reports playing.
 */
#include "app/panels/gallery/gallery_video_controls.h"

#include "app/console/gallery_lightbox_state.h"
#include "app/theme.h"
#include "engine/detached.h"
#include "engine/facilities/video_player.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

VideoControls::VideoControls(GalleryLightboxState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("gallery-video-controls"));
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("gallery-video-toggle"));
    toggle_->setFixedSize(36, 36);
    toggle_->setStyleSheet(QStringLiteral(
        "QToolButton { color: %1; background: transparent; border: 1px solid %2;"
        " border-radius: 18px; font-size: 14px; }"
        "QToolButton:hover, QToolButton:focus { border-color: %1; }")
                               .arg(StudioTheme::accentLight.name(), StudioTheme::accent.name()));
    // The toggle's result is handed to engine::runDetached with a label rather than waited on, so
    // the click handler returns at once.
    connect(toggle_, &QToolButton::clicked, this,
            [this] { engine::runDetached(state_.togglePlay(), "playing or pausing a reel"); });
    position_ = new QSlider(Qt::Horizontal, this);
    position_->setObjectName(QStringLiteral("gallery-video-position"));
    position_->setAccessibleName(QStringLiteral("Position"));
    position_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %3; width: 14px; margin: -5px 0;"
        " border-radius: 7px; }")
                                 .arg(StudioTheme::fieldFill.name(), StudioTheme::accent.name(),
                                      StudioTheme::accentLight.name()));
    // sliderMoved fires for the user's drag, not for setValue, so the positions follow writes
    // never come back as seeks.
    connect(position_, &QSlider::sliderMoved, this,
            [this](int value) { engine::runDetached(state_.seek(value), "seeking a reel"); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(toggle_);
    row->addWidget(position_, 1);
    ticker_ = new QTimer(this);
    ticker_->setInterval(kFollowMs);
    connect(ticker_, &QTimer::timeout, this, &VideoControls::follow);
    connect(&state_, &GalleryLightboxState::changed, this, &VideoControls::follow);
    // One call up front so the button and slider show the player's current state before any change
    // or tick arrives.
    follow();
}

void VideoControls::follow() {
    const auto& player = state_.player();
    const bool playing = player && player->isPlaying();
    toggle_->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    toggle_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    toggle_->setAccessibleName(toggle_->toolTip());
    if (playing && !ticker_->isActive()) ticker_->start();
    if (!playing) ticker_->stop();
    // While the handle is held, the position is left alone so the ticker doesn't pull it from
    // under a drag; the button above has already been updated.
    if (position_->isSliderDown()) return;
    // Keeps setRange and setValue below from emitting valueChanged while the slider is being
    // refreshed.
    const QSignalBlocker quiet(position_);
    const auto duration = player ? player->duration() : std::nullopt;
    // No player, or a player that reports no duration yet: the slider rests at 0 on a 0 to 1
    // range.
    if (!duration) {
        position_->setRange(0, 1);
        position_->setValue(0);
        return;
    }
    position_->setRange(0, int(duration->count()));
    // Clamped to the duration, so a player reporting 5040 against a 5000 duration shows the handle
    // at the end, 5000.
    position_->setValue(int(std::min(player->position(), *duration).count()));
}
