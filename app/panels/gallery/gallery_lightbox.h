#pragma once

#include "app/models/media.h"

#include <QCoroTask>
#include <QDialog>

#include <memory>

class GalleryImages;
class GalleryLightboxState;
class QLabel;
class QStackedWidget;
class VideoControls;

namespace engine {
class VideoPlayerFactory;
}

// A photo, zoomable and movable, or a reel playing in a loop, over the window
// dimmed behind it. The reel's player goes when the lightbox closes.
class GalleryLightbox : public QDialog {
    Q_OBJECT
public:
    // Covers the window that holds `owner`, and goes with `owner`.
    GalleryLightbox(GalleryItem item, GalleryImages& images,
                    std::shared_ptr<engine::VideoPlayerFactory> players, QWidget* owner);
    ~GalleryLightbox() override;

    GalleryLightboxState& state() { return *state_; }

    // The card's largest size, and its inset from the window's sides.
    static constexpr int kMaxWidth = 920;
    static constexpr int kMaxHeight = 720;
    static constexpr int kInsetX = 48;
    static constexpr int kInsetY = 36;
    // The photo's bound on its longer side, sharp enough to zoom into.
    static constexpr int kPhotoBound = 2400;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class VideoSurface;
    class PhotoViewer;
    void showState();

    GalleryLightboxState* state_;
    QWidget* card_;
    QStackedWidget* media_;
    QLabel* error_;
    QWidget* loading_;
    VideoSurface* video_;
    PhotoViewer* photo_;
    VideoControls* controls_;
};

// Opens the lightbox over the window that holds `owner`, and finishes once it
// has closed; the lightbox closes with `owner` at the latest.
QCoro::Task<> showGalleryLightbox(QWidget* owner, GalleryItem item, GalleryImages& images,
                                  std::shared_ptr<engine::VideoPlayerFactory> players);
