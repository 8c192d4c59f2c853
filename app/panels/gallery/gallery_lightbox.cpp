/*
 * Shows one gallery item in a frameless modal dialog over the owner's window: a dark barrier
 * around a rounded card that holds a title, a close button, a stacked media area and reel
 * controls. GalleryLightboxState owns the reel's player and emits changed; showState then picks
 * the error, loading or video page. A photo always shows PhotoViewer, which fetches its image at
 * kPhotoBound and handles zoom and pan itself. showGalleryLightbox creates and opens the dialog,
 * starts the state's load detached and waits for the close.
 */
#include "app/panels/gallery/gallery_lightbox.h"

#include "app/console/gallery_lightbox_state.h"
#include "app/panels/gallery/gallery_painting.h"
#include "app/panels/gallery/gallery_video_controls.h"
#include "app/services/pictures/gallery_images.h"
#include "app/theme.h"
#include "engine/detached.h"
#include "engine/facilities/video_player.h"

#include "app/panels/common/dialog_closed.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kNearBlack(0x05, 0x07, 0x06);
// Zoom runs from 1, the photo fitted to the view, up to six times that.
constexpr qreal kMaxZoom = 6.0;

}  // namespace

// The reel's current picture at the player's aspect ratio (square while the
// player tells no size).
class GalleryLightbox::VideoSurface : public QWidget {
public:
    explicit VideoSurface(GalleryLightboxState& state, QWidget* parent)
        : QWidget(parent), state_(state) {
        setObjectName(QStringLiteral("gallery-lightbox-video"));
    }
    // The frame hook is installed once, on the first call after a player exists. The QPointer
    // drops frames that arrive after this widget is deleted, and the final update shows the
    // current frame at once.
    void follow() {
        if (const auto& player = state_.player(); player && !hooked_) {
            hooked_ = true;
            QPointer<VideoSurface> self(this);
            player->onFrame([self] {
                if (self) self->update();
            });
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kNearBlack);
        const auto& player = state_.player();
        if (!player) return;
        const QSizeF aspect = player->size() ? QSizeF(*player->size()) : QSizeF(1, 1);
        // The box is letterboxed: a 1920×1080 player in an 800×600 surface gets an 800×450 box at
        // y 75.
        const QRectF box = fittedRect(aspect, QRectF(rect()));
        const QImage frame = player->currentFrame();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!frame.isNull()) p.drawImage(box, frame);
    }

private:
    GalleryLightboxState& state_;
    bool hooked_ = false;
};

// The photo scaled to fit, then zoomed with the wheel (or + and -, or a
// double click) and moved by dragging.
class GalleryLightbox::PhotoViewer : public QWidget {
public:
    PhotoViewer(QUrl url, GalleryImages& images, QWidget* parent)
        : QWidget(parent), url_(std::move(url)), images_(images) {
        setObjectName(QStringLiteral("gallery-lightbox-photo"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::OpenHandCursor);
        connect(&images, &GalleryImages::loaded, this, [this](const QUrl& url, int bound) {
            // Only this photo at kPhotoBound repaints; the tiles' smaller loads of the same url
            // are ignored.
            if (url == url_ && bound == kPhotoBound) update();
        });
    }
    qreal zoom() const { return zoom_; }
    bool broken() const { return status() == GalleryImages::Status::failed; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto shown = status();
        if (shown == GalleryImages::Status::failed) {
            paintBrokenImage(p, QRectF(rect()), StudioTheme::muted);
            return;
        }
        if (shown == GalleryImages::Status::loading) return;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(shownRect(image_.size()), image_);
    }
    void wheelEvent(QWheelEvent* event) override {
        // A wheel notch is 120 units, so each notch multiplies zoom by 1.25; two notches from 1
        // give 1.5625.
        const qreal steps = event->angleDelta().y() / 120.0;
        zoomAbout(event->position(), zoom_ * std::pow(1.25, steps));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Zooming in to 2.5 on the pointer, or back to 1 from any zoom above 1.
        zoomAbout(event->position(), zoom_ > 1.0 ? 1.0 : 2.5);
    }
    void mousePressEvent(QMouseEvent* event) override {
        dragFrom_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // Pans by the pointer's travel since the last move; keepInView then clamps it.
        pan_ += event->position() - dragFrom_;
        dragFrom_ = event->position();
        keepInView();
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override { setCursor(Qt::OpenHandCursor); }
    void keyPressEvent(QKeyEvent* event) override {
        const QPointF centre = QRectF(rect()).center();
        // Equal counts as Plus; 0 returns to the fitted view.
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
            zoomAbout(centre, zoom_ * 1.25);
        else if (event->key() == Qt::Key_Minus)
            zoomAbout(centre, zoom_ / 1.25);
        else if (event->key() == Qt::Key_0)
            zoomAbout(centre, 1.0);
        else
            QWidget::keyPressEvent(event);
    }
    // A smaller view has less spare room, so the pan is clamped again.
    void resizeEvent(QResizeEvent*) override { keepInView(); }

private:
    QRectF fitted(QSize imageSize) const { return fittedRect(QSizeF(imageSize), QRectF(rect())); }
    QRectF shownRect(QSize imageSize) const {
        const QRectF base = fitted(imageSize);
        const QSizeF size = base.size() * zoom_;
        // The fitted rect, scaled about its centre, then shifted by pan_.
        return QRectF(base.center() - QPointF(size.width() / 2, size.height() / 2) + pan_, size);
    }
    void zoomAbout(QPointF at, qreal zoom) {
        zoom = std::clamp(zoom, 1.0, kMaxZoom);
        // Keep the point under the pointer where it is.
        const QPointF fromCentre = at - QRectF(rect()).center() - pan_;
        // Scaling by zoom/zoom_ moves the point by fromCentre times (ratio - 1), and pan_ takes
        // that back. Going from zoom 1 to 2 at 100 px right of a centred image sets pan_ to -100,
        // so the same pixel stays under the pointer.
        pan_ -= fromCentre * (zoom / zoom_ - 1.0);
        zoom_ = zoom;
        keepInView();
        update();
    }
    // The photo is kept here once it has come: the shared pictures may let it
    // go while it is still shown.
    GalleryImages::Status status() const {
        if (!image_.isNull()) return GalleryImages::Status::ready;
        // The reel's unused viewer has an empty url; image_ is mutable so that this const check
        // can keep the photo.
        if (url_.isEmpty()) return GalleryImages::Status::failed;
        return images_.request(url_, kPhotoBound, &image_);
    }
    void keepInView() {
        if (status() != GalleryImages::Status::ready) return;
        // Each axis may pan by half of the zoomed photo's overflow, and not at all when it fits: a
        // 1600 px wide photo in an 800 px view pans ±400. Nothing is clamped until the photo is
        // ready.
        const QSizeF size = fitted(image_.size()).size() * zoom_;
        const qreal spareX = std::max(0.0, (size.width() - width()) / 2);
        const qreal spareY = std::max(0.0, (size.height() - height()) / 2);
        pan_.setX(std::clamp(pan_.x(), -spareX, spareX));
        pan_.setY(std::clamp(pan_.y(), -spareY, spareY));
    }

    QUrl url_;
    GalleryImages& images_;
    mutable QImage image_;
    qreal zoom_ = 1.0;
    QPointF pan_;
    QPointF dragFrom_;
};

GalleryLightbox::GalleryLightbox(GalleryItem item, GalleryImages& images,
                                 std::shared_ptr<engine::VideoPlayerFactory> players,
                                 QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("gallery-lightbox"));
    // WA_DeleteOnClose frees the dialog once closed, and with it the state and its player, its
    // child.
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    state_ = new GalleryLightboxState(item, std::move(players), this);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("gallery-lightbox-card"));
    auto* title = StudioTheme::plainLabel(card_);
    title->setObjectName(QStringLiteral("gallery-lightbox-title"));
    title->setFont(StudioTheme::typeface(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    // With its width ignored, the title takes what the header leaves. Its text is elided to 80 px
    // under the card's largest width, and the tooltip keeps the full title.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString titleText = galleryLightboxTitle(item);
    title->setText(title->fontMetrics().elidedText(titleText, Qt::ElideRight, kMaxWidth - 80));
    title->setToolTip(StudioTheme::plainToolTip(titleText));
    auto* close = new QToolButton(card_);
    close->setObjectName(QStringLiteral("gallery-lightbox-close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setStyleSheet(QStringLiteral(
        "QToolButton { color: %1; background: transparent; border: none; font-size: 18px;"
        " padding: 4px 8px; } QToolButton:hover, QToolButton:focus { color: %2; }")
                             .arg(StudioTheme::text.name(), StudioTheme::accentLight.name()));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    auto* header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(close);

    error_ = StudioTheme::plainLabel(card_);
    error_->setObjectName(QStringLiteral("gallery-lightbox-error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setFont(StudioTheme::typeface(14));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 makes the bar an endless busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 4);
    loading_ = new QWidget(card_);
    loading_->setObjectName(QStringLiteral("gallery-lightbox-loading"));
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    video_ = new VideoSurface(*state_, card_);
    photo_ = new PhotoViewer(item.isVideo() ? QUrl() : QUrl(item.url()), images, card_);
    media_ = new QStackedWidget(card_);
    for (QWidget* page : {static_cast<QWidget*>(error_), loading_,
                          static_cast<QWidget*>(video_), static_cast<QWidget*>(photo_)})
        media_->addWidget(page);
    controls_ = new VideoControls(*state_, card_);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(media_, 1);
    column->addWidget(controls_);

    connect(state_, &GalleryLightboxState::changed, this, &GalleryLightbox::showState);
    // With an owner, the dialog takes its top-level window's screen position and size; without one
    // it keeps its default geometry.
    if (owner) {
        const QWidget* top = owner->window();
        setGeometry(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
    }
    showState();
    // A photo takes focus at once, so the zoom keys work without a click.
    if (!item.isVideo()) photo_->setFocus();
}

GalleryLightbox::~GalleryLightbox() = default;

void GalleryLightbox::showState() {
    const bool video = state_->item().isVideo();
    controls_->setVisible(video && state_->videoReady() && !state_->error());
    if (!video) {
        media_->setCurrentWidget(photo_);
        return;
    }
    // For a reel, an error outranks readiness; the video page shows only once the player is ready,
    // and follow then starts repainting on frames.
    if (state_->error()) {
        error_->setText(*state_->error());
        media_->setCurrentWidget(error_);
    } else if (!state_->videoReady()) {
        media_->setCurrentWidget(loading_);
    } else {
        media_->setCurrentWidget(video_);
        video_->follow();
    }
}

void GalleryLightbox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The card is the room inside the insets, capped at kMaxWidth × kMaxHeight and centred. In a
    // 1280×800 dialog the room is 1184×728, so the card is 920×720 at (180, 40).
    const QRect room = rect().adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const QSize size(std::min(room.width(), kMaxWidth), std::min(room.height(), kMaxHeight));
    card_->setGeometry(QRect(QPoint(room.center().x() - size.width() / 2 + 1,
                                    room.center().y() - size.height() / 2 + 1),
                             size));
}

void GalleryLightbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 230));  // the barrier, 90 % opaque
    p.setPen(QPen(QColor(0x2A, 0x33, 0x30), 1));
    p.setBrush(StudioTheme::surface);
    // The card's background and 1 px border are painted on the dialog around the card widget; the
    // half-pixel inset keeps the border sharp.
    p.drawRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QCoro::Task<> showGalleryLightbox(QWidget* owner, GalleryItem item, GalleryImages& images,
                                  std::shared_ptr<engine::VideoPlayerFactory> players) {
    // Owned by `owner`, so it cannot outlive the picture cache it draws from.
    QPointer<GalleryLightbox> box(
        new GalleryLightbox(std::move(item), images, std::move(players), owner));
    auto closed = dialogClosed(box);
    box->open();
    // The load runs detached; the coroutine itself only waits for the dialog to close.
    engine::runDetached(box->state().load(), "opening a reel");
    co_await std::move(closed);
}
