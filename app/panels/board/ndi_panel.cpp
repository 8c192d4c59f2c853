/*
 * Draws NdiPanelState as a card with a preview of the last frame, buttons that hand boot,
 * disconnect and clear to the state as detached jobs, a show-on-listen switch, one clickable row
 * per discovered source, and a status line or an install hint. The state's changed signal drives
 * refresh(), which sets the preview placeholder, the buttons, the switch and the rows.
 * frameArrived only arms a single-shot timer, so decodePreview() runs at most once per 50 ms
 * however fast frames come. rebuildRows() keeps a key of what the rows were built from and
 * recreates them only when it changes. decodePreview() decodes the latest JPEG at the size the
 * preview shows it and hands it to NdiPreview, which switches between the image in a 16:9 box and
 * a fixed-height placeholder box.
 */
#include "app/panels/board/ndi_panel.h"

#include "app/panels/common/panel_style.h"
#include "app/theme.h"
#include "engine/detached.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Height of the placeholder box; heightForWidth returns it whatever the width, so the box does not
// grow with the panel while no image is shown.
constexpr int kPlaceholderHeight = 96;
constexpr int kPreviewIntervalMs = 50;  // at most 20 preview pictures a second
const QColor kLiveRed{0xFFFF4D4Du};
const QColor kPreviewDark{0xFF020403u};

}  // namespace

// With height-for-width on, the layout asks heightForWidth, so an image preview keeps 16:9 as the
// panel widens.
NdiPreview::NdiPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ndiPreview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Only the switch from placeholder to image changes the height rule (fixed 96 to width * 9 / 16),
// so only then is the geometry recomputed; one image replacing another just repaints.
void NdiPreview::showImage(QImage image) {
    // Read before the move below, which replaces image_.
    const bool wasPlaceholder = image_.isNull();
    image_ = std::move(image);
    placeholder_.clear();
    setAccessibleName(QStringLiteral("NDI preview"));
    if (wasPlaceholder) updateGeometry();
    update();
}

// Returns early when this same placeholder already shows, because refresh() calls this on every
// state change and would otherwise repaint each time.
void NdiPreview::showPlaceholder(const QString& text) {
    if (image_.isNull() && placeholder_ == text) return;
    const bool hadImage = !image_.isNull();
    image_ = QImage();
    placeholder_ = text;
    setAccessibleName(text);
    if (hadImage) updateGeometry();
    update();
}

// With an image a 320 px width gives 320 * 9 / 16 = 180; without one the height stays 96.
int NdiPreview::heightForWidth(int width) const {
    return image_.isNull() ? kPlaceholderHeight : width * 9 / 16;
}

// 320 x 180 with an image, 320 x 96 with the placeholder.
QSize NdiPreview::sizeHint() const { return {320, heightForWidth(320)}; }

void NdiPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(box, kPreviewDark);
    // No image: the placeholder line centred in the dark box, with nothing clipped.
    if (image_.isNull()) {
        p.setPen(StudioTheme::muted);
        p.setFont(StudioTheme::typeface(13));
        p.drawText(rect(), Qt::AlignCenter, placeholder_);
        return;
    }
    p.setClipPath(box);
    // decodePreview sets the screen's ratio on the image, so a 1280 x 720 decode at ratio 2 counts
    // here as 640 x 360 logical pixels before fitting.
    const QSizeF logical = QSizeF(image_.size()) / image_.devicePixelRatio();
    // Fitted inside the widget keeping its aspect, then centred; where the aspects differ the dark
    // box shows as bars either side.
    const QSizeF fitted = logical.scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}

NdiSwitch::NdiSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// 44 px for the switch, a 10 px gap, then the label; paintEvent starts the label at the same 54
// px.
QSize NdiSwitch::sizeHint() const {
    return {44 + 10 + fontMetrics().horizontalAdvance(text()), 28};
}

void NdiSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 42 x 22 track centred vertically; the 18 px knob sits 2 px inside it, at x = 23 when
    // checked and x = 3 when not.
    const QRectF track(1, (height() - 22) / 2.0, 42, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? StudioTheme::accent : StudioTheme::fieldFill);
    p.drawRoundedRect(track, 11, 11);
    const qreal knobX = isChecked() ? track.right() - 20 : track.left() + 2;
    p.setBrush(StudioTheme::text);
    p.drawEllipse(QRectF(knobX, track.top() + 2, 18, 18));
    // The focus ring is drawn 2 px outside the track so it does not cover the knob.
    if (hasFocus()) {
        p.setPen(QPen(StudioTheme::accentLight, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 13, 13);
    }
    p.setPen(StudioTheme::text);
    p.setFont(font());
    p.drawText(QRectF(54, 0, width() - 54, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// current marks the bridge's chosen source; live is set by the panel only when that source is also
// connected.
NdiSourceRow::NdiSourceRow(const QString& name, bool current, bool live, QWidget* parent)
    : QAbstractButton(parent), current_(current), live_(live) {
    setText(name);
    setObjectName(QStringLiteral("ndiSourceRow"));
    setAccessibleName(name + (live ? QStringLiteral(" — LIVE") : QStringLiteral(" — Connect")));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Hover on, so underMouse() changes repaint the row.
    setAttribute(Qt::WA_Hover);
}

QSize NdiSourceRow::sizeHint() const { return {240, 36}; }

void NdiSourceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = StudioTheme::fieldFill;
    // Lighter under the mouse or with keyboard focus.
    if (underMouse() || hasFocus()) fill = fill.lighter(130);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    const QString tag = live_ ? QStringLiteral("LIVE") : QStringLiteral("Connect");
    QFont tagFont = StudioTheme::typeface(12, QFont::Bold);
    const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag);
    const QRect inner = rect().adjusted(12, 0, -12, 0);
    p.setFont(tagFont);
    // The tag's colour follows current_, not live_: a chosen source that is not connected shows
    // "Connect" in red.
    p.setPen(current_ ? kLiveRed : StudioTheme::accent);
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, tag);

    p.setFont(StudioTheme::typeface(13));
    p.setPen(StudioTheme::text);
    // The name stops 12 px short of the tag and is elided, so a long source name never runs under
    // it.
    const QRect nameBox = inner.adjusted(0, 0, -(tagWidth + 12), 0);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, nameBox.width()));
}

NdiPanel::NdiPanel(NdiPanelState& state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("ndiPanel"));
    setAccessibleName(QStringLiteral("NDI / Stage"));
    PanelStyle::applyCard(*this);
    // Appended to the card's style so the tools button reads as an underlined link in the light
    // accent colour.
    setStyleSheet(styleSheet() + QStringLiteral(R"(
        QPushButton#ndiToolsLink {
            background: transparent; border: none; color: %1; text-decoration: underline;
            text-align: left; padding: 0; font-weight: normal;
        }
    )").arg(StudioTheme::accentLight.name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(PanelStyle::kPadding, PanelStyle::kPadding, PanelStyle::kPadding,
                               PanelStyle::kPadding);
    layout->setSpacing(PanelStyle::kGap);
    layout->addWidget(PanelStyle::heading(QStringLiteral("NDI / Stage"), this));
    auto* subtitle = StudioTheme::label(
        QStringLiteral("Pull EasyWorship, vMix, or OBS slides onto listen automatically."),
        StudioTheme::typeface(14), StudioTheme::muted, this);
    subtitle->setObjectName(QStringLiteral("ndiSubtitle"));
    layout->addWidget(subtitle);

    preview_ = new NdiPreview(this);
    layout->addWidget(preview_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    refresh_ = PanelStyle::button(QStringLiteral("Refresh sources"), QStringLiteral("ndiRefresh"), this);
    disconnect_ = PanelStyle::button(QStringLiteral("Disconnect"), QStringLiteral("ndiDisconnect"), this);
    clear_ = PanelStyle::button(QStringLiteral("Clear listen"), QStringLiteral("ndiClearListen"), this);
    for (QPushButton* b : {refresh_, disconnect_, clear_}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    showOnListen_ = new NdiSwitch(QStringLiteral("Show on listen"), this);
    showOnListen_->setObjectName(QStringLiteral("ndiShowOnListen"));
    showOnListen_->setAccessibleName(QStringLiteral("Show on listen"));
    // Starts from the stored setting; refresh() keeps it in step later.
    showOnListen_->setChecked(state_.showOnListen());
    layout->addWidget(showOnListen_, 0, Qt::AlignLeft);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    layout->addLayout(rows_);

    status_ = PanelStyle::statusLine(QStringLiteral("ndiStatus"), this);
    layout->addWidget(status_);
    installHint_ = StudioTheme::label(QStringLiteral("Install NDI Tools, then restart Studio."),
                                      StudioTheme::typeface(14), StudioTheme::text, this);
    installHint_->setObjectName(QStringLiteral("ndiInstallHint"));
    layout->addWidget(installHint_);
    toolsLink_ = new QPushButton(state_.ndiToolsUrl(), this);
    toolsLink_->setObjectName(QStringLiteral("ndiToolsLink"));
    toolsLink_->setAccessibleName(state_.ndiToolsUrl());
    toolsLink_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(toolsLink_, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Single-shot: a frame arriving while it runs adds no decode, and the next frame after it
    // fires starts it again.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPreviewIntervalMs);
    QObject::connect(previewTimer_, &QTimer::timeout, this, &NdiPanel::decodePreview);

    // The operator's actions go to the state as detached jobs, so the UI thread does not wait for
    // them.
    QObject::connect(refresh_, &QPushButton::clicked, this,
                     [this] { engine::runDetached(state_.boot(), "NDI refresh"); });
    QObject::connect(disconnect_, &QPushButton::clicked, this,
                     [this] { engine::runDetached(state_.disconnect(), "NDI disconnect"); });
    QObject::connect(clear_, &QPushButton::clicked, this,
                     [this] { engine::runDetached(state_.clear(), "NDI clear"); });
    QObject::connect(showOnListen_, &NdiSwitch::toggled, this,
                     [this](bool on) { state_.setShowOnListen(on); });
    QObject::connect(toolsLink_, &QPushButton::clicked, this, [this] { state_.openNdiTools(); });
    QObject::connect(&state_, &NdiPanelState::changed, this, &NdiPanel::refresh);
    QObject::connect(&state_, &NdiPanelState::frameArrived, this, &NdiPanel::schedulePreview);
    // Draws the state as it stands at construction; later changes arrive through changed.
    refresh();
}

void NdiPanel::refresh() {
    const NdiBridge& bridge = state_.bridge();
    // Only after the host check has run does a missing runtime count, so before it the panel shows
    // the waiting line and the status rather than the install hint.
    const bool notInstalled = state_.hostChecked() && !bridge.available();

    if (!bridge.lastFrame()) {
        // No frame: a pending decode is cancelled and the placeholder says why nothing shows.
        previewTimer_->stop();
        preview_->showPlaceholder(notInstalled ? QStringLiteral("NDI runtime not installed")
                                               : QStringLiteral("Waiting for an NDI frame"));
    } else if (bridge.signalLost()) {
        // Signal lost: the placeholder names the source, and decodePreview refuses to run, so a
        // late timer cannot bring the stale picture back.
        preview_->showPlaceholder(
            QStringLiteral("No picture from %1").arg(bridge.source().value_or(QString())));
    } else if (!preview_->showsImage()) {
        // A frame exists but the placeholder still shows, e.g. after the signal comes back; a
        // decode is scheduled since no new frame may arrive to trigger one.
        schedulePreview();
    }

    refresh_->setEnabled(!state_.connecting());
    disconnect_->setEnabled(bridge.connected());
    if (showOnListen_->isChecked() != state_.showOnListen()) {
        // Signals blocked so setting the switch does not emit toggled and write the same value
        // back to the state.
        const QSignalBlocker quiet(showOnListen_);
        showOnListen_->setChecked(state_.showOnListen());
    }
    rebuildRows();

    status_->setVisible(!notInstalled);
    // Set only when different, since refresh() runs on every state change.
    if (status_->text() != state_.status()) status_->setText(state_.status());
    installHint_->setVisible(notInstalled);
    toolsLink_->setVisible(notInstalled);
}

// Rows rebuilt only when their key differs: sources A and B with A chosen and connected give the
// key A, B, A, 1.
void NdiPanel::rebuildRows() {
    const NdiBridge& bridge = state_.bridge();
    QStringList key;
    for (const NdiSource& source : bridge.sources()) key << source.name;
    key << bridge.source().value_or(QString()) << QString::number(bridge.connected());
    if (key == rowKey_) return;
    rowKey_ = key;

    // Takes items from the front until the layout is empty, deleting each row widget and then its
    // layout item.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const NdiSource& source : bridge.sources()) {
        const bool current = bridge.source() == source.name;
        auto* row = new NdiSourceRow(source.name, current, current && bridge.connected(), this);
        // The source is captured by value, so each row still connects its own source after the
        // list changes; clicks while a connection is in progress are ignored.
        QObject::connect(row, &NdiSourceRow::clicked, this, [this, source] {
            if (!state_.connecting()) engine::runDetached(state_.connect(source), "NDI connect");
        });
        rows_->addWidget(row);
    }
}

void NdiPanel::schedulePreview() {
    // An active timer is left running, not restarted, so a steady stream of frames cannot keep
    // pushing the decode back.
    if (!previewTimer_->isActive()) previewTimer_->start();
}

void NdiPanel::decodePreview() {
    const NdiBridge& bridge = state_.bridge();
    if (!bridge.lastFrame() || bridge.signalLost()) return;
    // A copy of the frame's bytes, which the buffer reads from for the rest of this call.
    QByteArray jpeg = bridge.lastFrame()->jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    // size() reads only the header; an unreadable header leaves the preview as it was.
    const QSize full = reader.size();
    if (!full.isValid()) return;
    // Decoded only as large as the box shows it: a 1080p still at a quarter
    // of its size costs the UI thread a fraction of a full decode.
    const qreal ratio = devicePixelRatioF();
    // The box is at least 320 px wide at 16:9, in device pixels: a 400 px preview at ratio 2 gives
    // 800 x 450, so a 1920 x 1080 frame is decoded at 800 x 450.
    const int boxWidth = qMax(preview_->width(), 320);
    const QSize box = QSize(boxWidth, boxWidth * 9 / 16) * ratio;
    const QSize fitted = full.scaled(box, Qt::KeepAspectRatio);
    // A frame already smaller than the box is decoded at full size, never scaled up.
    if (fitted.width() < full.width()) reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull()) return;
    // Lets paintEvent divide back to logical pixels, so the decode stays sharp on high-density
    // screens.
    image.setDevicePixelRatio(ratio);
    preview_->showImage(std::move(image));
}
