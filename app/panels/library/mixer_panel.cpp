/*
 * Builds the library column: a header with a queued count, refresh and upload; a horizontal strip
 * of TrackRow cards for queued tracks; and a vertical list of library assets, each with a Queue
 * button. setInputs is the only way data comes in. It compares against the stored Inputs and
 * redraws only the part that changed. Card and row clicks are re-emitted as the panel's own
 * signals, carrying a track id or the asset. The panel paints its own rounded chassis behind
 * everything.
 */
#include "app/panels/library/mixer_panel.h"
#include "app/theme.h"

#include "app/panels/common/console_style.h"
#include "app/panels/common/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The TrackRow type selector keeps the card's border and fill off its child labels and buttons;
// HexArgb keeps any alpha in the border colour.
QString cardStyle(const QColor& border) {
    return QStringLiteral("TrackRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(StudioTheme::fieldFill.name(), border.name(QColor::HexArgb));
}

// A card's width less its margins.
constexpr int kTitleWidth = 200 - 12 - 6 - 2;

// Frameless and transparent, so the panel's painted chassis shows through behind the strip and the
// list.
QScrollArea* bareScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

TrackRow::TrackRow(QWidget* parent)
    : QFrame(parent),
      title_(StudioTheme::plainLabel(this)),
      state_(StudioTheme::plainLabel(this)),
      play_(new QToolButton(this)),
      restart_(new QToolButton(this)),
      remove_(new QToolButton(this)) {
    // The 72 px height is matched by the strip's fixed height in the panel.
    setFixedSize(200, 72);
    title_->setFont(StudioTheme::typeface(13, QFont::Bold));
    title_->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(StudioTheme::text.name()));
    state_->setObjectName(QStringLiteral("track-state"));
    state_->setFont(StudioTheme::typeface(11));
    play_->setObjectName(QStringLiteral("track-play"));
    restart_->setObjectName(QStringLiteral("track-restart"));
    remove_->setObjectName(QStringLiteral("track-remove"));
    restart_->setIcon(icons::make(icons::Name::Restart, StudioTheme::text));
    remove_->setIcon(icons::make(icons::Name::Remove, StudioTheme::muted));
    consolestyle::makeIconButton(*restart_, QStringLiteral("Restart"));
    consolestyle::makeIconButton(*remove_, QStringLiteral("Remove"));
    for (auto* b : {play_, restart_, remove_}) b->setFixedSize(28, 28);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(2);
    controls->addWidget(state_, 1);
    controls->addWidget(play_);
    controls->addWidget(restart_);
    controls->addWidget(remove_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 6, 6);
    column->setSpacing(2);
    column->addWidget(title_);
    column->addLayout(controls);
    // playing_ from the last setTrack picks the signal: a playing card emits pause, any other
    // emits play.
    connect(play_, &QToolButton::clicked, this, [this] { playing_ ? emit pause(id_) : emit play(id_); });
    connect(restart_, &QToolButton::clicked, this, [this] { emit restart(id_); });
    connect(remove_, &QToolButton::clicked, this, [this] { emit remove(id_); });
}

void TrackRow::setTrack(const MixerTrack& track) {
    id_ = track.id();
    // A track counts as playing only once it is ready; an unready one shows "Loading…" and has
    // play and restart disabled.
    playing_ = track.ready() && track.playing();
    // Elided to kTitleWidth so a long title never widens the fixed card; the full title goes into
    // the tooltip.
    title_->setText(title_->fontMetrics().elidedText(track.title(), Qt::ElideRight, kTitleWidth));
    title_->setToolTip(StudioTheme::plainToolTip(track.title()));
    setAccessibleName(track.title());
    state_->setText(playing_ ? QStringLiteral("Playing")
                    : track.ready() ? QStringLiteral("Ready")
                                    : QStringLiteral("Loading…"));
    state_->setStyleSheet(
        QStringLiteral("color: %1; border: none;").arg((playing_ ? consolestyle::teal : StudioTheme::muted).name()));
    play_->setIcon(icons::make(playing_ ? icons::Name::Pause : icons::Name::Play, consolestyle::teal));
    // The play button's icon and label swap between Play and Pause on each refill, then it is
    // fixed back to 28 by 28 like the other two.
    consolestyle::makeIconButton(*play_, playing_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setFixedSize(28, 28);
    play_->setEnabled(track.ready());
    restart_->setEnabled(track.ready());
    // The border turns teal while playing and faint otherwise.
    setStyleSheet(cardStyle(playing_ ? consolestyle::teal : consolestyle::faint()));
}

MixerPanel::MixerPanel(QWidget* parent)
    : QFrame(parent),
      count_(StudioTheme::plainLabel(this)),
      refresh_(new QToolButton(this)),
      upload_(new QPushButton(QStringLiteral("Upload"), this)),
      trackScroll_(bareScroll(this)),
      trackStrip_(new QWidget()),
      trackLayout_(new QHBoxLayout(trackStrip_)),
      hint_(StudioTheme::plainLabel(QStringLiteral("Upload audio to queue into the mix."), this)),
      libraryScroll_(bareScroll(this)) {
    setObjectName(QStringLiteral("library-panel"));
    setAccessibleName(QStringLiteral("Library"));
    auto* title = StudioTheme::plainLabel(QStringLiteral("Library"), this);
    title->setFont(StudioTheme::typeface(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
    count_->setObjectName(QStringLiteral("queued-count"));
    count_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    refresh_->setObjectName(QStringLiteral("refresh-library"));
    refresh_->setIcon(icons::make(icons::Name::Refresh, StudioTheme::text));
    consolestyle::makeIconButton(*refresh_, QStringLiteral("Refresh library"));
    upload_->setObjectName(QStringLiteral("upload"));
    consolestyle::makeTextButton(*upload_);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(title);
    header->addWidget(count_);
    header->addStretch();
    header->addWidget(refresh_);
    header->addWidget(upload_);

    trackLayout_->setContentsMargins(0, 0, 0, 0);
    trackLayout_->setSpacing(8);
    // The trailing stretch stays last; showTracks inserts cards before it so they pack to the
    // left.
    trackLayout_->addStretch();
    trackScroll_->setObjectName(QStringLiteral("queued-tracks"));
    trackScroll_->setWidget(trackStrip_);
    // Fixed to the card height of 72 plus 12.
    trackScroll_->setFixedHeight(72 + 12);
    trackScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trackStrip_->setAutoFillBackground(false);

    hint_->setObjectName(QStringLiteral("library-hint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::muted.name()));
    auto* list = new QWidget();
    libraryLayout_ = new QVBoxLayout(list);
    libraryLayout_->setContentsMargins(0, 0, 0, 0);
    libraryLayout_->setSpacing(4);
    libraryLayout_->addStretch();
    libraryScroll_->setObjectName(QStringLiteral("library-list"));
    libraryScroll_->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turned it on
    libraryScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(trackScroll_);
    column->addWidget(hint_, 1);
    column->addWidget(libraryScroll_, 1);

    connect(refresh_, &QToolButton::clicked, this, &MixerPanel::refreshLibrary);
    connect(upload_, &QPushButton::clicked, this, &MixerPanel::upload);
    // With built_ still false this forces a full first build from empty inputs: the count and
    // track strip are hidden and the hint is shown.
    setInputs({});
}

void MixerPanel::setInputs(const Inputs& in) {
    // Identical inputs after the first build change nothing and return here.
    if (built_ && in == inputs_) return;
    const bool first = !built_;
    built_ = true;
    const bool tracksChanged = first || in.tracks != inputs_.tracks;
    // A change in busy alone also rebuilds the library, because each Queue button takes its
    // enabled state from inputs_.busy only when it is built.
    const bool libraryChanged = first || in.library != inputs_.library || in.busy != inputs_.busy;
    // Stored before showLibrary runs, since that method reads inputs_.busy.
    inputs_ = in;
    count_->setVisible(!in.tracks.isEmpty());
    // For example, three tracks read "3 queued"; with none the label is hidden.
    count_->setText(QStringLiteral("%1 queued").arg(in.tracks.size()));
    refresh_->setEnabled(!in.busy);
    upload_->setEnabled(!in.busy);
    if (tracksChanged) showTracks(in.tracks);
    if (libraryChanged) showLibrary(in.library);
}

void MixerPanel::showTracks(const QList<MixerTrack>& tracks) {
    trackScroll_->setVisible(!tracks.isEmpty());
    // Cards are kept and refilled, so a button under the pointer stays put.
    while (rows_.size() > tracks.size()) delete rows_.takeLast();
    while (rows_.size() < tracks.size()) {
        auto* row = new TrackRow(trackStrip_);
        // Inserted at the count of existing cards, which puts it just before the trailing stretch.
        trackLayout_->insertWidget(rows_.size(), row);
        connect(row, &TrackRow::play, this, &MixerPanel::play);
        connect(row, &TrackRow::pause, this, &MixerPanel::pause);
        connect(row, &TrackRow::restart, this, &MixerPanel::restart);
        connect(row, &TrackRow::remove, this, &MixerPanel::remove);
        rows_.append(row);
    }
    // Every card is refilled, including kept ones, so card i always shows track i.
    for (int i = 0; i < tracks.size(); ++i) rows_[i]->setTrack(tracks[i]);
}

void MixerPanel::showLibrary(const QList<LibraryAsset>& library) {
    hint_->setVisible(library.isEmpty());
    libraryScroll_->setVisible(!library.isEmpty());
    while (libraryLayout_->count() > 1) delete libraryLayout_->takeAt(0)->widget();
    // The loop above deletes every entry but the trailing stretch, and their buttons with them, so
    // the pointers kept here are dropped too.
    queueButtons_.clear();
    for (int i = 0; i < library.size(); ++i) {
        // A copy, so the Queue lambda owns its asset and doesn't depend on the caller's list.
        const LibraryAsset asset = library[i];
        auto* entry = new QWidget();
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(10, 4, 4, 4);
        auto* title = StudioTheme::plainLabel(entry);
        // Elided to 170 px, with the full title kept in the tooltip.
        title->setText(title->fontMetrics().elidedText(asset.title(), Qt::ElideRight, 170));
        title->setToolTip(StudioTheme::plainToolTip(asset.title()));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(StudioTheme::text.name()));
        auto* queue = new QPushButton(QStringLiteral("Queue"), entry);
        queue->setObjectName(QStringLiteral("queue-asset"));
        queue->setAccessibleName(QStringLiteral("Queue ") + asset.title());
        consolestyle::makeTextButton(*queue);
        queue->setEnabled(!inputs_.busy);
        row->addWidget(title, 1);
        row->addWidget(queue);
        entry->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(StudioTheme::fieldFill.name()));
        // Inserted at i to keep the list in library order above the stretch.
        libraryLayout_->insertWidget(i, entry);
        connect(queue, &QPushButton::clicked, this, [this, asset] { emit queueAsset(asset); });
        queueButtons_.append(queue);
    }
}

void MixerPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(consolestyle::faint(), 1));
    p.setBrush(consolestyle::panel);
    // Inset by half a pixel so the 1 px border falls on whole pixels inside the widget instead of
    // being cut in half at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
