#pragma once

#include "app/models/media.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace engine {
class VideoPlayer;
class VideoPlayerFactory;
}  // namespace engine

// The words naming an item: its caption when one is there, else "Video reel"
// or "Photo". The lightbox's title ignores a caption of only spaces; the
// tile shows it as it is.
QString galleryTileCaption(const GalleryItem& item);
QString galleryLightboxTitle(const GalleryItem& item);

// What the lightbox shows of one item: for a reel, its looping player once
// ready, or the reason it cannot play. The player lives as long as this.
class GalleryLightboxState : public QObject {
    Q_OBJECT
public:
    GalleryLightboxState(GalleryItem item, std::shared_ptr<engine::VideoPlayerFactory> players,
                         QObject* parent = nullptr);
    ~GalleryLightboxState() override;

    const GalleryItem& item() const { return item_; }
    const std::shared_ptr<engine::VideoPlayer>& player() const { return player_; }
    const std::optional<QString>& error() const { return error_; }
    bool videoReady() const { return videoReady_; }

    // Opens a reel and starts it looping; nothing for a photo.
    QCoro::Task<> load();
    // Pauses a playing reel and plays a paused one.
    QCoro::Task<> togglePlay();
    // The position slider's value, in milliseconds.
    QCoro::Task<> seek(double sliderValue);

signals:
    void changed();

private:
    void fail();

    GalleryItem item_;
    std::shared_ptr<engine::VideoPlayerFactory> players_;
    std::shared_ptr<engine::VideoPlayer> player_;
    std::optional<QString> error_;
    bool videoReady_ = false;
};
