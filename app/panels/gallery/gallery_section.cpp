/*
 * Builds the gallery section: a header with refresh and upload buttons, an upload progress row,
 * and a body that switches between an empty message and a scroll area of tiles. Tiles are placed
 * by hand in kColumns columns. setState takes each new state: it enables buttons from busy and
 * galleryReady, rebuilds tiles only when the list changes and updates the upload row. User actions
 * leave through the callbacks in actions_, and tiles are laid out again whenever the scroll
 * viewport resizes.
 */
#include "app/panels/gallery/gallery_section.h"

#include "app/panels/common/panel_style.h"
#include "app/panels/gallery/gallery_hover_tile.h"
#include "app/services/pictures/gallery_images.h"
#include "app/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Calls a copy, so the callable stays alive even if the original is replaced during the call; an
// empty callback does nothing.
void call(const std::function<void()>& callback) {
    if (auto copy = callback) copy();
}

QString buttonStyle() {
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: 1px solid %2;"
               " border-radius: 9px; padding: 5px 12px; font-weight: 600; }"
               "QPushButton:hover, QPushButton:focus { border-color: %1; }"
               "QPushButton:disabled { color: %3; border-color: %4; }")
        .arg(StudioTheme::accentLight.name(), StudioTheme::accent.name(),
             StudioTheme::muted.name(), QColor(0x2A, 0x33, 0x30).name());
}

// The C locale always gives a dot as the decimal point: 1572864 bytes reads "1.5 MB".
QString megabytes(qint64 bytes) {
    return QLocale::c().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace

GallerySection::GallerySection(GalleryImages& images, GallerySectionActions actions,
                               QWidget* parent)
    : QWidget(parent), images_(images), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("gallery-section"));

    auto* heading = StudioTheme::plainLabel(QStringLiteral("SERVICE GALLERY"), this);
    QFont headingFont = StudioTheme::typeface(11, QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));

    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("gallery-refresh"));
    refresh_->setText(QStringLiteral("⟳"));
    refresh_->setToolTip(QStringLiteral("Refresh gallery"));
    refresh_->setAccessibleName(refresh_->toolTip());
    refresh_->setStyleSheet(QStringLiteral(
        "QToolButton { color: %1; background: transparent; border: none; font-size: 18px;"
        " padding: 2px 6px; } QToolButton:disabled { color: %2; }")
                                .arg(StudioTheme::text.name(), QColor(0x3A, 0x44, 0x40).name()));
    connect(refresh_, &QToolButton::clicked, this, [this] {
        images_.forgetFailures();
        call(actions_.refresh);
    });

    auto textButton = [this](const QString& text, const char* name,
                             const std::function<void()>& action) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setFont(StudioTheme::typeface(13, QFont::DemiBold));
        button->setStyleSheet(buttonStyle());
        button->setCursor(Qt::PointingHandCursor);
        // Each button keeps its own copy of the action, taken at construction.
        connect(button, &QPushButton::clicked, this, [action] { call(action); });
        return button;
    };
    photo_ = textButton(QStringLiteral("Photo"), "gallery-photo", actions_.uploadPhoto);
    reel_ = textButton(QStringLiteral("Reel"), "gallery-reel", actions_.uploadReel);
    background_ =
        textButton(QStringLiteral("Background"), "gallery-background", actions_.uploadBackground);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(refresh_);
    header->addWidget(photo_);
    header->addWidget(reel_);
    header->addWidget(background_);

    uploadRow_ = new QWidget(this);
    uploadRow_->setObjectName(QStringLiteral("gallery-upload"));
    uploadBar_ = PanelStyle::progressBar(QStringLiteral("gallery-upload-progress"), uploadRow_);
    uploadText_ = StudioTheme::plainLabel(uploadRow_);
    uploadText_->setObjectName(QStringLiteral("gallery-upload-text"));
    uploadText_->setFont(StudioTheme::typeface(12));
    uploadText_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    uploadCancel_ = new QPushButton(QStringLiteral("Cancel"), uploadRow_);
    uploadCancel_->setObjectName(QStringLiteral("gallery-upload-cancel"));
    uploadCancel_->setFont(StudioTheme::typeface(12, QFont::DemiBold));
    uploadCancel_->setStyleSheet(buttonStyle());
    connect(uploadCancel_, &QPushButton::clicked, this, [this] { call(actions_.cancelUpload); });
    auto* uploadLayout = new QHBoxLayout(uploadRow_);
    uploadLayout->setContentsMargins(0, 0, 0, 0);
    uploadLayout->setSpacing(10);
    auto* uploadColumn = new QVBoxLayout;
    uploadColumn->setSpacing(4);
    uploadColumn->addWidget(uploadText_);
    uploadColumn->addWidget(uploadBar_);
    uploadLayout->addLayout(uploadColumn, 1);
    uploadLayout->addWidget(uploadCancel_);
    uploadRow_->hide();

    empty_ = StudioTheme::plainLabel(this);
    empty_->setObjectName(QStringLiteral("gallery-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setFont(StudioTheme::typeface(13));
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    // grid_ has no layout: layoutTiles places each tile and sizes the grid, which is why the
    // scroll area is not widget-resizable.
    grid_ = new QWidget;
    grid_->setObjectName(QStringLiteral("gallery-grid"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("gallery-scroll"));
    scroll_->setWidget(grid_);
    scroll_->setWidgetResizable(false);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->installEventFilter(this);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                          " { background: transparent; }"));
    body_ = new QStackedWidget(this);
    body_->addWidget(empty_);
    body_->addWidget(scroll_);
    body_->setMinimumHeight(kUnboundedBodyHeight / 2);
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(uploadRow_);
    column->addWidget(body_, 1);
    // Starts empty, idle and not ready, which shows the empty page with the go-live text and marks
    // the tiles as built.
    setState({}, false, false, std::nullopt);
}

void GallerySection::setState(const QList<GalleryItem>& gallery, bool busy, bool galleryReady,
                              const std::optional<GalleryUpload>& upload) {
    refresh_->setEnabled(!busy);
    // Photo and reel need a ready gallery; refresh and background need only the section to be
    // idle.
    photo_->setEnabled(!busy && galleryReady);
    reel_->setEnabled(!busy && galleryReady);
    background_->setEnabled(!busy);
    empty_->setText(galleryReady ? QStringLiteral("No photos or reels yet.")
                                 : QStringLiteral("Go live to post photos and reels."));
    busy_ = busy;
    // An unchanged list keeps its tiles, and their hover and focus, when only busy or the upload
    // changes.
    if (!built_ || gallery != gallery_) {
        built_ = true;
        gallery_ = gallery;
        rebuildTiles();
    }
    // busy_ is stored before any rebuild, so new tiles start with it; kept tiles get it here.
    for (GalleryHoverTile* tile : tiles_) tile->setBusy(busy);
    body_->setCurrentWidget(gallery_.isEmpty() ? static_cast<QWidget*>(empty_) : scroll_);
    showUpload(upload);
}

void GallerySection::showUpload(const std::optional<GalleryUpload>& upload) {
    uploadRow_->setVisible(upload.has_value());
    if (!upload) return;
    // The kind names itself: "photo", "reel" or "background".
    const QString& what = upload->kind;
    if (upload->finishing) {
        uploadText_->setText(QStringLiteral("Finishing the %1 upload…").arg(what));
    } else if (upload->total > 0) {
        uploadText_->setText(QStringLiteral("Uploading %1 — %2 of %3")
                                 .arg(what, megabytes(upload->sent), megabytes(upload->total)));
    } else {
        uploadText_->setText(QStringLiteral("Uploading %1…").arg(what));
    }
    // Bars count in kilobytes so that files past 2 GB still fit an int.
    uploadBar_->setRange(0, upload->total > 0 ? int(upload->total / 1024) + 1 : 0);
    // A total of 5242880 bytes gives a range of 0 to 5121; a total of 0 gives 0 to 0, a busy bar.
    // The +1 keeps the maximum above 0 for totals under 1 KB.
    uploadBar_->setValue(int(upload->sent / 1024));
    // The listen background cannot be taken back once the service has it.
    uploadCancel_->setEnabled(!(upload->finishing && upload->kind == QLatin1String("background")));
}

void GallerySection::rebuildTiles() {
    // All tiles are deleted and made again in list order; each callback captures its item by
    // value.
    qDeleteAll(tiles_);
    tiles_.clear();
    for (const GalleryItem& item : gallery_) {
        auto* tile = new GalleryHoverTile(
            item, images_,
            [this, item] {
                if (auto remove = actions_.remove) remove(item);
            },
            [this, item] {
                if (auto open = actions_.open) open(item);
            },
            grid_);
        // show is needed because children added to an already visible grid_ stay hidden otherwise.
        tile->setBusy(busy_);
        tile->show();
        tiles_.append(tile);
    }
    layoutTiles();
}

void GallerySection::layoutTiles() {
    // The scroll bar's width is always taken off, so the columns do not change when it appears.
    const int width =
        scroll_->viewport()->width() - scroll_->verticalScrollBar()->sizeHint().width();
    const qreal tileWidth =
        std::max<qreal>(40, (width - (kColumns - 1) * kSpacing) / qreal(kColumns));
    const qreal tileHeight = tileWidth / kTileAspect;
    for (int i = 0; i < tiles_.size(); ++i) {
        const int row = i / kColumns;
        const int col = i % kColumns;
        // Positions are worked out in reals and rounded once per tile, so rounding does not add up
        // along a row.
        tiles_[i]->setGeometry(QRectF(col * (tileWidth + kSpacing), row * (tileHeight + kSpacing),
                                      tileWidth, tileHeight)
                                   .toRect());
    }
    // Rounds up, so a part-filled last row counts; no tiles gives a grid of zero height.
    const int rows = (int(tiles_.size()) + kColumns - 1) / kColumns;
    // The width is floored at 0 for a viewport narrower than the scroll bar's hint.
    grid_->resize(std::max(0, width),
                  rows > 0 ? int(rows * tileHeight + (rows - 1) * kSpacing) : 0);
}

bool GallerySection::eventFilter(QObject* watched, QEvent* event) {
    // Tiles follow the viewport, which takes its size after the section's.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layoutTiles();
    return QWidget::eventFilter(watched, event);
}
