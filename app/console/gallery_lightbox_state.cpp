/*
 * Drives one lightbox item and provides the titles for tiles and the lightbox. For a video, load
 * creates a network player, initializes it, sets it looping and starts it. The player's state
 * changes feed back into changed, or into fail, which drops readiness and sets one error sentence.
 * togglePlay and seek act only once videoReady is set, and the destructor disposes the player.
 */
#include "app/console/gallery_lightbox_state.h"

#include "engine/facilities/video_player.h"

#include <QPointer>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace {

QString fallbackTitle(const GalleryItem& item) {
    return item.isVideo() ? QStringLiteral("Video reel") : QStringLiteral("Photo");
}

}  // namespace

QString galleryTileCaption(const GalleryItem& item) {
    const auto& caption = item.caption();
    // A present but empty caption also falls back to the default title. A caption of only spaces
    // is kept here as it is.
    return caption && !caption->isEmpty() ? *caption : fallbackTitle(item);
}

QString galleryLightboxTitle(const GalleryItem& item) {
    const auto& caption = item.caption();
    return caption && !caption->trimmed().isEmpty() ? caption->trimmed() : fallbackTitle(item);
}

GalleryLightboxState::GalleryLightboxState(GalleryItem item,
                                           std::shared_ptr<engine::VideoPlayerFactory> players,
                                           QObject* parent)
    : QObject(parent), item_(std::move(item)), players_(std::move(players)) {}

GalleryLightboxState::~GalleryLightboxState() {
    // This disposes the player created in load, whose state callback captures this object.
    if (player_) player_->dispose();
}

void GalleryLightboxState::fail() {
    // The same sentence covers every failure: a missing factory, initialize or play throwing, a
    // playback error, or a failed toggle.
    error_ = QStringLiteral("Could not play this reel. Try opening it on listen.");
    videoReady_ = false;
    emit changed();
}

QCoro::Task<> GalleryLightboxState::load() {
    // Photos do nothing, and so does a second call once a player exists, so repeated loads never
    // open a second player.
    if (!item_.isVideo() || player_) co_return;
    if (item_.url().isEmpty()) {
        error_ = QStringLiteral("This reel has no playback URL.");
        emit changed();
        co_return;
    }
    // The guard is checked after each await. If the state is destroyed while the player opens,
    // nothing of it is touched afterwards.
    QPointer<GalleryLightboxState> self(this);
    try {
        // A missing factory goes through the same catch as a player failure, so the operator sees
        // the same fail sentence.
        if (!players_) throw std::runtime_error("no video player");
        player_ = players_->createNetworkPlayer(QUrl(item_.url()));
        player_->onStateChanged([this] {
            // A reel that breaks while playing says so like one that never opened.
            if (player_->playbackError()) fail();
            else emit changed();
        });
        co_await player_->initialize();
        if (!self) co_return;
        player_->setLooping(true);
        co_await player_->play();
        if (!self) co_return;
        videoReady_ = true;
        emit changed();
    } catch (...) {
        if (self) fail();
    }
}

QCoro::Task<> GalleryLightboxState::togglePlay() {
    if (!videoReady_) co_return;
    QPointer<GalleryLightboxState> self(this);
    // The local copy keeps the player object alive across the await even if this state is
    // destroyed meanwhile.
    auto player = player_;
    try {
        if (player->isPlaying()) co_await player->pause();
        else co_await player->play();
    } catch (...) {
        if (self) fail();
    }
}

QCoro::Task<> GalleryLightboxState::seek(double sliderValue) {
    if (!videoReady_) co_return;
    auto player = player_;
    try {
        // The slider value is rounded to the nearest millisecond, so 1234.6 becomes 1235 ms.
        co_await player->seekTo(std::chrono::milliseconds(std::llround(sliderValue)));
    } catch (...) {
        // A reel that cannot seek keeps playing where it is.
    }
}
