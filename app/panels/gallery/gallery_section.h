#pragma once

#include "app/console/console_gallery.h"
#include "app/models/media.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class GalleryHoverTile;
class GalleryImages;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// What the gallery section's controls call.
struct GallerySectionActions {
    std::function<void()> refresh;
    std::function<void()> uploadPhoto;
    std::function<void()> uploadReel;
    std::function<void()> uploadBackground;
    std::function<void()> cancelUpload;
    std::function<void(const GalleryItem&)> remove;
    std::function<void(const GalleryItem&)> open;
};

// "SERVICE GALLERY": the event's photos and reels four to a row, the upload
// buttons, and the progress of an upload under way with its cancel button.
// Drawn from the console's state on every change.
class GallerySection : public QWidget {
    Q_OBJECT
public:
    GallerySection(GalleryImages& images, GallerySectionActions actions,
                   QWidget* parent = nullptr);

    void setState(const QList<GalleryItem>& gallery, bool busy, bool galleryReady,
                  const std::optional<GalleryUpload>& upload);

    // Height of the body when nothing bounds the section.
    static constexpr int kUnboundedBodyHeight = 280;
    static constexpr int kColumns = 4;
    static constexpr int kSpacing = 12;
    static constexpr qreal kTileAspect = 0.85;  // width over height

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTiles();
    void layoutTiles();
    void showUpload(const std::optional<GalleryUpload>& upload);

    GalleryImages& images_;
    GallerySectionActions actions_;
    QList<GalleryItem> gallery_;
    bool busy_ = false;
    bool built_ = false;
    QToolButton* refresh_;
    QPushButton* photo_;
    QPushButton* reel_;
    QPushButton* background_;
    QWidget* uploadRow_;
    QProgressBar* uploadBar_;
    QLabel* uploadText_;
    QPushButton* uploadCancel_;
    QStackedWidget* body_;
    QLabel* empty_;
    QScrollArea* scroll_;
    QWidget* grid_;
    QList<GalleryHoverTile*> tiles_;
};
