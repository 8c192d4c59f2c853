#pragma once

#include "app/models/media.h"

#include <QWidget>

#include <functional>

class GalleryImages;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QToolButton;

// One photo or reel of the gallery: its picture (a reel's poster with a play
// sign and a "REEL" badge), its caption, and a remove button that shows while
// the pointer is over the tile or the tile holds the keyboard focus.
class GalleryHoverTile : public QWidget {
    Q_OBJECT
public:
    GalleryHoverTile(GalleryItem item, GalleryImages& images, std::function<void()> onRemove,
                     std::function<void()> onOpen, QWidget* parent = nullptr);

    const GalleryItem& item() const { return item_; }
    void setBusy(bool busy);
    bool hovered() const { return hovered_; }
    bool focused() const { return focused_; }
    // The remove button's opacity, 0 (hidden) to 1, fading between.
    qreal removeOpacity() const;

    // The picture's size in the tile's cache of images.
    static constexpr int kPictureBound = 480;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Picture;
    void setRevealed();
    void open();

    GalleryItem item_;
    std::function<void()> onRemove_;
    std::function<void()> onOpen_;
    bool busy_ = false;
    bool hovered_ = false;
    bool focused_ = false;
    Picture* picture_;
    QLabel* caption_;
    QToolButton* remove_;
    QGraphicsOpacityEffect* fade_;
    QPropertyAnimation* fading_;
};
