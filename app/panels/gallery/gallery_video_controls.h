#pragma once

#include <QWidget>

class GalleryLightboxState;
class QSlider;
class QTimer;
class QToolButton;

// The reel's play/pause button and position slider. The slider runs over the
// reel's duration in milliseconds, or from 0 to 1 resting at 0 while the
// player tells none; moving it seeks there.
class VideoControls : public QWidget {
    Q_OBJECT
public:
    explicit VideoControls(GalleryLightboxState& state, QWidget* parent = nullptr);

    // Interval at which the slider follows the playing position.
    static constexpr int kFollowMs = 200;

private:
    void follow();

    GalleryLightboxState& state_;
    QToolButton* toggle_;
    QSlider* position_;
    QTimer* ticker_;
};
