/*
 * Builds one gallery tile: a painted picture button above a caption, with a round remove button
 * over the top-right corner. WA_Hover makes hover events arrive; those events and focus changes on
 * the tile or its remove button set hovered_ and focused_. setRevealed then animates the button's
 * opacity effect toward 1 or 0. A picture tap or Return, Enter or Space opens the item; the button
 * or Delete removes it; setBusy blocks opening and Delete and disables the button.
 */
#include "app/panels/gallery/gallery_hover_tile.h"

#include "app/console/gallery_lightbox_state.h"
#include "app/panels/gallery/gallery_painting.h"
#include "app/services/pictures/gallery_images.h"
#include "app/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// kFadeMs is the remove button's fade time in milliseconds. kRemoveSize is its side, and half of
// it is its corner radius. kCorner is the picture's corner radius.
constexpr int kFadeMs = 120;
constexpr int kRemoveSize = 26;
constexpr qreal kCorner = 10;

}  // namespace

// The picture area: drawn from the shared image cache, repainted when its
// picture arrives. A button, so that a tap and an assistive tool's "Press"
// both open it; the keyboard reaches it through the tile.
class GalleryHoverTile::Picture : public QAbstractButton {
public:
    Picture(const GalleryItem& item, GalleryImages& images, QWidget* parent)
        : QAbstractButton(parent), item_(item), images_(images) {
        setObjectName(QStringLiteral("gallery-tile-picture"));
        setAccessibleName(QStringLiteral("Open ") + galleryTileCaption(item_));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // onTap is read at click time, so the tile can set it after construction; an empty onTap
        // does nothing.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (auto tap = onTap) tap();
        });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Only a load of this picture at kPictureBound repaints; other pictures and sizes are
        // ignored.
        connect(&images, &GalleryImages::loaded, this, [this](const QUrl& url, int bound) {
            if (bound == kPictureBound && url == source()) update();
        });
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(rect());
        QPainterPath clip;
        clip.addRoundedRect(area, kCorner, kCorner);
        p.setClipPath(clip);
        p.fillRect(area, item_.isVideo() ? QColor(0x0B, 0x0F, 0x0E) : StudioTheme::fieldFill);
        QImage image;
        const QUrl url = source();
        // A reel with no poster has an empty source and counts as failed without asking the cache.
        const auto status = url.isEmpty() ? GalleryImages::Status::failed
                                          : images_.request(url, kPictureBound, &image);
        // A ready image fills the area, cropped. A failed photo gets the broken-image sign. A
        // loading photo, and a reel in any state but ready, keep only the plain fill, with the
        // reel's play sign and badge on top.
        if (status == GalleryImages::Status::ready) {
            paintCroppedToFill(p, area, image);
        } else if (status == GalleryImages::Status::failed && !item_.isVideo()) {
            paintBrokenImage(p, area, StudioTheme::muted);
        }
        if (item_.isVideo()) {
            paintPlaySign(p, area.center(), std::min(area.width(), area.height()) * 0.2);
            paintBadge(p, QPointF(8, 8), QStringLiteral("REEL"));
        }
        p.setClipping(false);
        p.setPen(QPen(QColor(0x24, 0x30, 0x2B), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
        // The ring follows the tile's focus, since this button never takes focus; the tile calls
        // update on each focus change.
        if (parentWidget()->hasFocus()) {
            p.setClipping(false);
            p.setPen(QPen(StudioTheme::accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(area.adjusted(1, 1, -1, -1), kCorner, kCorner);
        }
    }
private:
    QUrl source() const {
        if (item_.isVideo()) return item_.posterUrl() ? QUrl(*item_.posterUrl()) : QUrl();
        return QUrl(item_.url());
    }

    GalleryItem item_;
    GalleryImages& images_;
};

GalleryHoverTile::GalleryHoverTile(GalleryItem item, GalleryImages& images,
                                   std::function<void()> onRemove, std::function<void()> onOpen,
                                   QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      onRemove_(std::move(onRemove)),
      onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("gallery-tile-%1").arg(item_.id()));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(galleryTileCaption(item_));

    picture_ = new Picture(item_, images, this);
    picture_->onTap = [this] { open(); };
    caption_ = StudioTheme::plainLabel(this);
    caption_->setObjectName(QStringLiteral("gallery-tile-caption"));
    caption_->setFont(StudioTheme::typeface(12, QFont::Medium));
    caption_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    // With an ignored width, a long caption cannot widen the tile; resizeEvent elides the text to
    // fit.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(picture_, 1);
    column->addWidget(caption_);

    // The button is outside the layout: resizeEvent places it over the picture and raises it.
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("gallery-tile-remove"));
    remove_->setToolTip(item_.isVideo() ? QStringLiteral("Remove reel from gallery")
                                        : QStringLiteral("Remove photo from gallery"));
    remove_->setAccessibleName(remove_->toolTip());
    remove_->setText(QStringLiteral("✕"));
    remove_->setFixedSize(kRemoveSize, kRemoveSize);
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(7,10,9,210); color: %1; border: 1px solid %2;"
        " border-radius: %3px; font-size: 12px; font-weight: 700; }"
        "QToolButton:hover, QToolButton:focus { border-color: %4; color: %4; }"
        "QToolButton:disabled { color: %2; }")
                               .arg(StudioTheme::text.name(), StudioTheme::muted.name())
                               .arg(kRemoveSize / 2)
                               .arg(StudioTheme::error.name()));
    // The filter catches the button's own focus changes, which the tile's event does not receive.
    remove_->installEventFilter(this);
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (auto callback = onRemove_) callback();
    });
    // The button starts fully transparent but not hidden, so Tab can still reach it, and its focus
    // then reveals it.
    fade_ = new QGraphicsOpacityEffect(remove_);
    fade_->setOpacity(0.0);
    remove_->setGraphicsEffect(fade_);
    fading_ = new QPropertyAnimation(fade_, "opacity", this);
    fading_->setDuration(kFadeMs);
}

// busy_ is checked by open and the Delete key; the button itself is disabled.
void GalleryHoverTile::setBusy(bool busy) {
    busy_ = busy;
    remove_->setEnabled(!busy);
}

qreal GalleryHoverTile::removeOpacity() const { return fade_->opacity(); }

void GalleryHoverTile::open() {
    if (busy_) return;
    if (auto callback = onOpen_) callback();
}

// Reverses the fade from wherever it is: a fade out stopped at 0.4 fades back in from 0.4. A
// running fade already heading for the target is left alone, so repeated events do not restart it.
void GalleryHoverTile::setRevealed() {
    const qreal target = hovered_ || focused_ ? 1.0 : 0.0;
    if (fading_->endValue().isValid() && fading_->endValue().toReal() == target &&
        fading_->state() == QAbstractAnimation::Running)
        return;
    fading_->stop();
    fading_->setStartValue(fade_->opacity());
    fading_->setEndValue(target);
    fading_->start();
}

bool GalleryHoverTile::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
        hovered_ = true;
        setRevealed();
        break;
    case QEvent::HoverLeave:
        hovered_ = false;
        setRevealed();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Either the tile or its remove button holding focus counts, so tabbing from tile to
        // button keeps the button shown.
        focused_ = hasFocus() || remove_->hasFocus();
        setRevealed();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool GalleryHoverTile::eventFilter(QObject* watched, QEvent* event) {
    const bool focusChange = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    if (watched == remove_ && focusChange) {
        focused_ = hasFocus() || remove_->hasFocus();
        setRevealed();
    }
    return QWidget::eventFilter(watched, event);
}

// Return, Enter and Space go through open, which checks busy_. Delete removes only when not busy.
// Other keys, Tab among them, go to QWidget.
void GalleryHoverTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        open();
        return;
    }
    if (event->key() == Qt::Key_Delete && !busy_) {
        if (auto callback = onRemove_) callback();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GalleryHoverTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QString text = galleryTileCaption(item_);
    // The caption is elided again on each resize to the tile's width.
    caption_->setText(caption_->fontMetrics().elidedText(text, Qt::ElideRight, width()));
    // 6 px in from the top and right edges.
    remove_->move(width() - kRemoveSize - 6, 6);
    remove_->raise();
}
