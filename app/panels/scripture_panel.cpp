/*
 * Builds the Scripture card and binds it to a ScripturePanelState it holds by reference, so the
 * state must outlive the panel. User input flows one way: typing, keys, clicks and buttons call
 * into state_, and any action the state returns is handed to runDetached with a label. Results
 * flow back only through two signals: entryWritten copies the state's entry text into the field,
 * and changed runs refresh, which redraws every other view from state_.
 */
#include "app/panels/scripture_panel.h"

#include "app/console/detached.h"
#include "app/console/scripture_panel_state.h"
#include "app/panels/live_box.h"
#include "app/panels/panel_style.h"
#include "app/panels/row_list.h"
#include "app/panels/scripture_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kSuggestionsHeight = 120;
constexpr int kLiveLines = 4;

}  // namespace

// Widgets are made in the order the column lays them out and wired to state_. Then copyEntry and
// refresh run once, so the panel starts from the state as it already stands instead of waiting for
// its first signal.
ScripturePanel::ScripturePanel(ScripturePanelState& state, QWidget* parent)
    : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("scripturePanel"));
    setAccessibleName(QStringLiteral("Scripture"));
    PanelStyle::applyCard(*this);

    entry_ = new ScriptureEntry(this);
    // Always the same height, empty or not, so the buttons below never move
    // while the operator reaches for them.
    suggestions_ = new RowList(RowList::Shape::Stacked, kSuggestionsHeight, true,
                               QStringLiteral("scriptureSuggestions"), this);
    suggestions_->setPlaceholder(QStringLiteral("Matching verses appear here as you type."));
    prev_ = PanelStyle::button(QStringLiteral("Prev"), QStringLiteral("scripturePrev"), this);
    next_ = PanelStyle::button(QStringLiteral("Next"), QStringLiteral("scriptureNext"), this);
    display_ = PanelStyle::button(QStringLiteral("Display"), QStringLiteral("scriptureDisplay"),
                                  this, true);
    clear_ = PanelStyle::button(QStringLiteral("Clear"), QStringLiteral("scriptureClear"), this);
    listen_ = PanelStyle::button(QStringLiteral("Listen for scripture"),
                                 QStringLiteral("scriptureListen"), this);
    // Starts hidden; refresh still enables or disables it with busy, like the other actions.
    listen_->hide();
    transcript_ = new QFrame(this);
    transcript_->setObjectName(QStringLiteral("scriptureTranscript"));
    transcript_->hide();
    live_ = new LiveBox(kLiveLines, QStringLiteral("scriptureLive"), this);

    // The confirm strip offers to show a reference pending in state_; refresh shows it only while
    // one is pending.
    confirm_ = new QFrame(this);
    confirm_->setObjectName(QStringLiteral("scriptureConfirm"));
    confirmText_ = new QLabel(confirm_);
    confirmText_->setObjectName(QStringLiteral("scriptureConfirmText"));
    auto* confirmShow = PanelStyle::button(QStringLiteral("Show"),
                                           QStringLiteral("scriptureConfirmShow"), confirm_, true);
    auto* confirmDismiss = PanelStyle::button(QStringLiteral("Dismiss"),
                                              QStringLiteral("scriptureConfirmDismiss"), confirm_);
    auto* confirmRow = new QHBoxLayout(confirm_);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    confirmRow->addWidget(confirmText_, 1);
    confirmRow->addWidget(confirmShow);
    confirmRow->addWidget(confirmDismiss);
    status_ = PanelStyle::statusLine(QStringLiteral("scriptureStatus"), this);

    auto* steps = new QHBoxLayout;
    steps->addWidget(prev_);
    steps->addWidget(next_);
    steps->addStretch();
    auto* actions = new QHBoxLayout;
    actions->addWidget(display_);
    actions->addWidget(clear_);
    actions->addWidget(listen_);
    actions->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(PanelStyle::kPadding, PanelStyle::kPadding, PanelStyle::kPadding,
                               PanelStyle::kPadding);
    column->setSpacing(PanelStyle::kGap);
    column->addWidget(PanelStyle::heading(QStringLiteral("SCRIPTURE"), this));
    column->addWidget(entry_);
    column->addWidget(suggestions_);
    column->addLayout(steps);
    column->addLayout(actions);
    column->addWidget(live_);
    column->addWidget(transcript_);
    column->addWidget(confirm_);
    column->addWidget(status_);

    // Keys reach state_ together with the entry's current selection, and the state's answer is
    // returned to entry_.
    entry_->setKeyHandler([this](ScripturePanelState::EntryKey key) {
        return state_.keyPressed(key, entry_->selection());
    });
    // textEdited fires only for the operator's own edits, not for setText, so text written by
    // copyEntry is never sent back as a new query.
    connect(entry_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.onQueryChanged(text, entry_->selection()); });
    connect(entry_, &QLineEdit::returnPressed, this,
            [this] { runDetached(state_.submit(), "Showing scripture"); });
    // A row outside the current suggestions, or any click while busy, is ignored, so at(row) never
    // reads past the list.
    connect(suggestions_, &RowList::rowClicked, this, [this](int row) {
        if (state_.busy() || row < 0 || row >= state_.suggestions().size()) return;
        runDetached(state_.show(state_.suggestions().at(row).ref()), "Showing scripture");
    });
    connect(prev_, &QPushButton::clicked, this,
            [this] { runDetached(state_.nudgeVerse(false), "Previous verse"); });
    connect(next_, &QPushButton::clicked, this,
            [this] { runDetached(state_.nudgeVerse(true), "Next verse"); });
    connect(display_, &QPushButton::clicked, this,
            [this] { runDetached(state_.show(), "Showing scripture"); });
    connect(clear_, &QPushButton::clicked, this,
            [this] { runDetached(state_.clear(), "Clearing scripture"); });
    connect(confirmShow, &QPushButton::clicked, this,
            [this] { runDetached(state_.confirmPendingRef(), "Showing a heard reference"); });
    connect(confirmDismiss, &QPushButton::clicked, this, [this] { state_.dismissPendingRef(); });
    connect(&state_, &ScripturePanelState::entryWritten, this, &ScripturePanel::copyEntry);
    connect(&state_, &ScripturePanelState::changed, this, &ScripturePanel::refresh);
    copyEntry();
    refresh();
}

// Returns early when the field already matches, so the caret is not thrown to the end while the
// operator types. Otherwise the write is made with entry_'s signals blocked, so nothing it emits
// reaches state_.
void ScripturePanel::copyEntry() {
    if (entry_->text() == state_.entry()) return;
    const QSignalBlocker quiet(entry_);
    entry_->setText(state_.entry());  // the caret goes to the end
}

// Every view is set afresh from state_ on each change. While the state reports busy, the step and
// action buttons and the suggestion clicks are turned off.
void ScripturePanel::refresh() {
    const bool busy = state_.busy();
    entry_->setGhost(state_.inlineHint());

    QList<RowList::Row> rows;
    for (const ScriptureSuggestion& s : state_.suggestions())
        rows.append({s.ref(), s.preview(), 2});
    suggestions_->setRows(rows);
    suggestions_->setHighlighted(state_.highlightedIndex());
    suggestions_->setClickable(!busy);

    const std::optional<QString> previous = state_.prevVerseTarget();
    const std::optional<QString> following = state_.nextVerseTarget();
    // Prev and Next need both an idle state and a verse to go to; each tooltip names that verse,
    // or is empty when there is none.
    prev_->setEnabled(!busy && previous.has_value());
    next_->setEnabled(!busy && following.has_value());
    prev_->setToolTip(previous.value_or(QString()));
    next_->setToolTip(following.value_or(QString()));
    display_->setEnabled(!busy);
    clear_->setEnabled(!busy);
    listen_->setEnabled(!busy);

    // A live cue shows its reference after "LIVE:" together with its text; with none, the box
    // shows the state's idle text.
    if (const auto& cue = state_.liveCue())
        live_->showLive(QStringLiteral("LIVE: %1").arg(cue->ref()), cue->text());
    else
        live_->showIdle(ScripturePanelState::kNothingLive);

    confirm_->setVisible(state_.pendingRef().has_value());
    // The text is only set while a reference is pending, so the hidden strip keeps its last
    // wording.
    if (state_.pendingRef())
        confirmText_->setText(QStringLiteral("Show %1 on listen?").arg(*state_.pendingRef()));
    status_->setText(state_.status());
}
