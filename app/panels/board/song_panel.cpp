/*
 * Builds the song panel and its per-song cards as views over a shared SongPanelState. Buttons and
 * list clicks start the state's operations through engine::runDetached, and the state's signals
 * drive the redraws. changed and bodyChanged run refresh, songsChanged recreates the cards through
 * rebuildCards, and formWritten copies the state's title and lyrics into the editors through
 * copyForm. Typing flows the other way: each edit is pushed into the state, so the editors and the
 * state hold the same text. The panel installs the state's ask callback for questions and clears
 * it in its destructor, so the state is not left holding a callback into a destroyed panel.
 */
#include "app/panels/board/song_panel.h"

#include "app/console/song_panel_state.h"
#include "app/panels/common/ask_dialog.h"
#include "app/panels/common/live_box.h"
#include "app/panels/common/panel_style.h"
#include "app/panels/common/row_list.h"
#include "app/theme.h"
#include "engine/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The live box shows the live slide's text within this many lines.
constexpr int kSlideBoxLines = 4;
constexpr int kSlideListHeight = 220;
constexpr int kSlideLines = 4;
constexpr int kLiveSlideLines = 16;

// Rows are numbered from 1 for display, while slides are indexed from 0. Comparing the int index
// with an empty liveIndex is false, so with nothing live every row gets kSlideLines; the live row
// gets kLiveSlideLines.
QList<RowList::Row> slideRows(const QList<QString>& slides, std::optional<qint64> liveIndex) {
    QList<RowList::Row> rows;
    for (int i = 0; i < slides.size(); ++i)
        rows.append(
            {QString::number(i + 1), slides.at(i), i == liveIndex ? kLiveSlideLines : kSlideLines});
    return rows;
}

// The live slide's index when `songId` is the live song.
std::optional<qint64> liveSlideOf(const SongPanelState& state, std::optional<qint64> songId) {
    const auto& cue = state.liveCue();
    // Empty when nothing is live, when no song id is given, or when the live cue belongs to a
    // different song.
    if (!cue || !songId || cue->id() != songId) return std::nullopt;
    return cue->slideIndex();
}

}  // namespace

SongPanel::SongPanel(SongPanelState& state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("songPanel"));
    setAccessibleName(QStringLiteral("Songs"));
    PanelStyle::applyCard(*this);

    new_ = PanelStyle::button(QStringLiteral("New song"), QStringLiteral("songNew"), this);
    prev_ = PanelStyle::button(QStringLiteral("Prev"), QStringLiteral("songPrev"), this);
    next_ = PanelStyle::button(QStringLiteral("Next"), QStringLiteral("songNext"), this, true);
    clear_ = PanelStyle::button(QStringLiteral("Clear"), QStringLiteral("songClear"), this);
    live_ = new LiveBox(kSlideBoxLines, QStringLiteral("songLive"), this);

    form_ = new QFrame(this);
    form_->setObjectName(QStringLiteral("songForm"));
    title_ = new QLineEdit(form_);
    title_->setObjectName(QStringLiteral("songTitle"));
    title_->setAccessibleName(QStringLiteral("Song title"));
    title_->setPlaceholderText(QStringLiteral("Title"));
    lyrics_ = new QPlainTextEdit(form_);
    lyrics_->setObjectName(QStringLiteral("songLyrics"));
    lyrics_->setAccessibleName(QStringLiteral("Song lyrics"));
    lyrics_->setPlaceholderText(QStringLiteral("Slides (blank line between)"));
    lyrics_->setTabChangesFocus(true);
    preview_ = new RowList(RowList::Shape::Numbered, kSlideListHeight, false,
                           QStringLiteral("songFormPreview"), form_);
    preview_->setClickable(false);
    save_ = PanelStyle::button(QStringLiteral("Save"), QStringLiteral("songSave"), form_, true);
    cancel_ = PanelStyle::button(QStringLiteral("Cancel"), QStringLiteral("songCancel"), form_);
    auto* formButtons = new QHBoxLayout;
    formButtons->addWidget(save_);
    formButtons->addWidget(cancel_);
    formButtons->addStretch();
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(PanelStyle::kGap);
    formColumn->addWidget(title_);
    formColumn->addWidget(lyrics_);
    formColumn->addWidget(preview_);
    formColumn->addLayout(formButtons);

    empty_ = StudioTheme::label(QStringLiteral("No songs yet"), StudioTheme::typeface(15),
                                StudioTheme::muted, this);
    empty_->setObjectName(QStringLiteral("songEmpty"));
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setSpacing(10);
    status_ = PanelStyle::statusLine(QStringLiteral("songStatus"), this);

    auto* actions = new QHBoxLayout;
    actions->addWidget(new_);
    actions->addStretch();
    actions->addWidget(prev_);
    actions->addWidget(next_);
    actions->addWidget(clear_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(PanelStyle::kPadding, PanelStyle::kPadding, PanelStyle::kPadding,
                               PanelStyle::kPadding);
    column->setSpacing(PanelStyle::kGap);
    column->addWidget(PanelStyle::heading(QStringLiteral("SONG"), this));
    column->addLayout(actions);
    column->addWidget(live_);
    column->addWidget(form_);
    column->addWidget(empty_);
    column->addLayout(cardColumn_);
    column->addWidget(status_);

    // Lets the state put a question to the operator as a dialog over this panel; the destructor
    // clears it again.
    state_.ask = [this](Question question) { return askQuestion(this, std::move(question)); };
    // Each action runs detached with a short description, so the panel does not wait for it and
    // redraws when the state signals.
    connect(new_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.openForm(), "Writing a song"); });
    connect(prev_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.nudge(false), "Previous slide"); });
    connect(next_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.nudge(true), "Next slide"); });
    connect(clear_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.clear(), "Clearing the song"); });
    connect(save_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.save(), "Saving a song"); });
    // Cancel closes the form synchronously; it is the only button here that is not run detached.
    connect(cancel_, &QPushButton::clicked, this, [this] { state_.closeForm(); });
    connect(title_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.setTitleEntry(t); });
    // Return in the title moves focus to the lyrics instead of triggering Save.
    connect(title_, &QLineEdit::returnPressed, this, [this] { lyrics_->setFocus(); });
    // textChanged also fires when the text is set programmatically, which is why copyForm blocks
    // it while it writes.
    connect(lyrics_, &QPlainTextEdit::textChanged, this, [this] {
        state_.setBodyEntry(lyrics_->toPlainText());
        fitLyricsHeight();
    });
    connect(&state_, &SongPanelState::changed, this, &SongPanel::refresh);
    connect(&state_, &SongPanelState::bodyChanged, this, &SongPanel::refresh);
    connect(&state_, &SongPanelState::songsChanged, this, &SongPanel::rebuildCards);
    connect(&state_, &SongPanelState::formWritten, this, &SongPanel::copyForm);
    // Sizes the editor, then builds the cards (which also refreshes), then copies any form text
    // already held in the state.
    fitLyricsHeight();
    rebuildCards();
    copyForm();
}

SongPanel::~SongPanel() {
    // Drops the lambda that captures this, so the state cannot call into the panel after it is
    // gone.
    state_.ask = nullptr;
}

void SongPanel::copyForm() {
    {
        // The blockers live only for this inner scope, so writing the state's text into the
        // editors does not echo back through setTitleEntry and setBodyEntry.
        const QSignalBlocker quietTitle(title_);
        const QSignalBlocker quietLyrics(lyrics_);
        title_->setText(state_.titleEntry());
        lyrics_->setPlainText(state_.bodyEntry());
    }
    // The blocked textChanged did not resize the editor, so it is resized here once the blockers
    // are gone.
    fitLyricsHeight();
    refresh();
    // Focus and scrolling happen only when the form is open; after closing, only the redraw above
    // is done.
    if (!state_.formOpen()) return;
    title_->setFocus();
    // After the next frame the form has its place in the column.
    QTimer::singleShot(0, this, &SongPanel::scrollFormIntoView);
}

void SongPanel::scrollFormIntoView() {
    // Walks up the parents to the nearest scroll area. Without one, or while the form is hidden,
    // nothing scrolls.
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area || !area->widget() || !form_->isVisible()) return;
    QScrollBar* bar = area->verticalScrollBar();
    const int formTop = form_->mapTo(area->widget(), QPoint(0, 0)).y();
    // Leaves the form 8% of the viewport height below the top, clamped to the scroll range. For
    // example, with a 500 px viewport and the form at 900 px, the target is 860.
    const int target =
        std::clamp(formTop - int(area->viewport()->height() * 0.08), 0, bar->maximum());
    // Animates the scroll bar's value; the animation is owned by the bar and deletes itself when
    // it stops.
    auto* slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SongPanel::fitLyricsHeight() {
    // A plain text edit's document reports its height in lines. Clamping to 4..8 makes the editor
    // grow with the lyrics from 4 to 8 lines, after which it scrolls.
    const int lines = std::clamp(int(lyrics_->document()->size().height()), 4, 8);
    const QMargins margins = lyrics_->contentsMargins();
    // Line count times line spacing, plus the document margin at the top and bottom, the frame
    // margins and 4 px of slack. For example, 5 lines of 18 px with a 4 px document margin and 1
    // px frame margins give 90 + 8 + 2 + 4 = 104.
    const int height = lines * lyrics_->fontMetrics().lineSpacing() +
                       2 * int(lyrics_->document()->documentMargin()) + margins.top() +
                       margins.bottom() + 4;
    lyrics_->setFixedHeight(height);
}

void SongPanel::refresh() {
    const bool busy = state_.busy();
    const auto& cue = state_.liveCue();
    new_->setEnabled(!busy);
    // Prev, Next and Clear act on the live cue, so they stay disabled until something is live.
    for (QPushButton* b : {prev_, next_, clear_}) b->setEnabled(!busy && cue.has_value());
    if (cue)
        live_->showLive(QStringLiteral("LIVE: %1 · SLIDE %2/%3")
                            .arg(cue->title())
                            .arg(cue->slideIndex() + 1)
                            .arg(cue->slideCount()),
                        cue->text());
    else
        live_->showIdle(SongPanelState::kNothingLive);

    form_->setVisible(state_.formOpen());
    if (state_.formOpen()) {
        const QList<QString> slides = songSlidesFromBody(state_.bodyEntry());
        // The preview is recomputed from the typed text on each refresh. The live slide is
        // highlighted only if the song being edited is the live one; otherwise -1 is passed.
        preview_->setRows(slideRows(slides, liveSlideOf(state_, state_.editingId())));
        preview_->setHighlighted(int(liveSlideOf(state_, state_.editingId()).value_or(-1)));
        preview_->setVisible(!slides.isEmpty());
    }
    save_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    // While a save is on its way the fields take no typing: the form closes
    // with what was sent.
    title_->setReadOnly(state_.saving());
    lyrics_->setReadOnly(state_.saving());
    // Cards redraw on every panel refresh, so busy and live changes reach them without a rebuild.
    for (SongCard* card : cards_) card->refresh();
    status_->setText(state_.status());
}

void SongPanel::rebuildCards() {
    // deleteLater defers destroying the old cards to the event loop instead of doing it inside
    // this call.
    for (SongCard* card : cards_) card->deleteLater();
    cards_.clear();
    for (const DisplaySongItem& song : state_.songs()) {
        auto* card = new SongCard(state_, song, this);
        cardColumn_->addWidget(card);
        cards_.append(card);
    }
    // The placeholder shows only when the state lists no songs.
    empty_->setVisible(state_.songs().isEmpty());
    refresh();
}

SongCard::SongCard(SongPanelState& state, const DisplaySongItem& song, QWidget* parent)
    : QFrame(parent), state_(state), song_(song) {
    // The object name carries the song id. The style sheet in refresh selects by this name, so its
    // border applies to this card and not to its child frames.
    setObjectName(QStringLiteral("songCard-%1").arg(song.id()));
    setAccessibleName(song.title());
    auto* title = StudioTheme::label(song.title(), StudioTheme::typeface(17, QFont::Bold),
                                     StudioTheme::text, this);
    title->setObjectName(QStringLiteral("songCardTitle"));
    const qint64 count = song.slideCount();
    auto* slideCount =
        StudioTheme::label(QStringLiteral("%1 slide%2").arg(count).arg(count == 1 ? "" : "s"),
                           StudioTheme::typeface(14), StudioTheme::muted, this);
    slideCount->setObjectName(QStringLiteral("songCardCount"));
    goLive_ =
        PanelStyle::button(QStringLiteral("Go live"), QStringLiteral("songGoLive"), this, true);
    edit_ = PanelStyle::button(QStringLiteral("Edit"), QStringLiteral("songEdit"), this);
    delete_ = PanelStyle::button(QStringLiteral("Delete"), QStringLiteral("songDelete"), this);
    slides_ = new RowList(RowList::Shape::Numbered, kSlideListHeight, false,
                          QStringLiteral("songCardSlides"), this);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(title);
    names->addWidget(slideCount);
    header->addLayout(names, 1);
    header->addWidget(goLive_);
    header->addWidget(edit_);
    header->addWidget(delete_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(slides_);

    connect(goLive_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.cueSong(song_), "Cueing a song"); });
    connect(edit_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.openForm(song_), "Editing a song"); });
    connect(delete_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.deleteSong(song_), "Deleting a song"); });
    connect(slides_, &RowList::rowClicked, this, [this](int row) {
        // A slide click is ignored while the state is busy, on top of refresh making the list
        // unclickable.
        if (!state_.busy()) engine::runDetached(state_.cueSong(song_, row), "Cueing a slide");
    });
    refresh();
}

void SongCard::refresh() {
    const bool busy = state_.busy();
    const std::optional<qint64> liveSlide = liveSlideOf(state_, song_.id());
    QColor border = liveSlide ? StudioTheme::accent : StudioTheme::text;
    // An idle card gets a faint text-coloured border at 12% opacity; the live song's card gets the
    // accent colour at full strength.
    if (!liveSlide) border.setAlphaF(0.12);
    const QString look =
        QStringLiteral("#%1 { background: %2; border: 1.6px solid %3; border-radius: 14px; }")
            .arg(objectName(), StudioTheme::background.name(), border.name(QColor::HexArgb));
    // Only reapplied when it differs, because setting a style sheet repolishes the card and its
    // children.
    if (styleSheet() != look) setStyleSheet(look);
    for (QPushButton* b : {goLive_, edit_, delete_}) b->setEnabled(!busy);
    // Slides are read from the state rather than from song_, which is the copy taken when the card
    // was built.
    const QList<QString> slides = state_.slidesFor(song_);
    slides_->setRows(slideRows(slides, liveSlide));
    slides_->setHighlighted(int(liveSlide.value_or(-1)));
    slides_->setVisible(!slides.isEmpty());
    slides_->setClickable(!busy);
}
