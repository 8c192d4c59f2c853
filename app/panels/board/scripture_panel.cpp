/*
 * Builds the scripture card and keeps it in step with ScripturePanelState: a reference entry, a
 * fixed-height suggestion list, verse steps, display, clear, listen and voice-training buttons,
 * the live verse box, a transcript while listening, a confirm bar for a heard reference, and a
 * status line. Operator input flows into the state, keys through the entry's handler, edits with
 * the selection, most clicks as detached jobs; the state's changed signal brings back refresh(),
 * which redraws every part from the state. entryWritten copies the state's entry text into the
 * field with signals blocked, so the write is not taken for typing. When a heard reference is
 * offered the confirm bar appears and is scrolled into view.
 */
#include "app/panels/board/scripture_panel.h"

#include "app/console/scripture_panel_state.h"
#include "app/panels/board/scripture_entry.h"
#include "app/panels/board/scripture_transcript.h"
#include "app/panels/board/voice_training_dialog.h"
#include "app/panels/common/live_box.h"
#include "app/panels/common/panel_style.h"
#include "app/panels/common/row_list.h"
#include "app/theme.h"
#include "engine/detached.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fixed height of the suggestion list, kept whether it holds rows or not.
constexpr int kSuggestionsHeight = 120;
// Lines of verse text the live box holds.
constexpr int kVerseBoxLines = 4;

// A microphone, solid while listening, drawn in outline otherwise.
QIcon microphoneIcon(bool filled, const QColor& color) {
    // Shown at 18 px by the listen button, so the icon stays sharp on high-density screens.
    constexpr int kSize = 36;  // drawn at twice the shown size
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap);
    QPainterPath capsule;
    // A rounded capsule, a half-circle arc under it (Qt angles in sixteenths of a degree: start
    // 180, span 180), and a short stem.
    capsule.addRoundedRect(QRectF(12, 3, 12, 20), 6, 6);
    if (filled) p.fillPath(capsule, color);
    p.setPen(pen);
    p.drawPath(capsule);
    p.drawArc(QRectF(7, 9, 22, 20), 180 * 16, 180 * 16);
    p.drawLine(QPointF(18, 29), QPointF(18, 33));
    return QIcon(pixmap);
}

}  // namespace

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
    listen_->setIconSize({18, 18});
    listen_->setIcon(microphoneIcon(false, StudioTheme::text));
    train_ = PanelStyle::button(QStringLiteral("Train my voice"), QStringLiteral("scriptureTrain"),
                                this);
    train_->setToolTip(QStringLiteral("Read a few sentences so that listening knows your voice"));
    // Set once here: the button is absent for the panel's life when training is unavailable.
    train_->setVisible(state_.training().available());
    transcript_ = new ScriptureTranscript(this);
    transcript_->hide();
    live_ = new LiveBox(kVerseBoxLines, QStringLiteral("scriptureLive"), this);

    confirm_ = new QFrame(this);
    confirm_->setObjectName(QStringLiteral("scriptureConfirm"));
    // Tinted, so that a heard reference about to go on air cannot be missed.
    QColor tint = StudioTheme::accent;
    // HexArgb keeps the alpha in the style sheet colour, so the tint stays translucent.
    tint.setAlphaF(0.14);
    confirm_->setStyleSheet(
        QStringLiteral("QFrame#scriptureConfirm { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(tint.name(QColor::HexArgb), StudioTheme::accent.name()));
    confirmText_ = StudioTheme::label(QString(), StudioTheme::typeface(16, QFont::DemiBold),
                                      StudioTheme::text, confirm_);
    confirmText_->setObjectName(QStringLiteral("scriptureConfirmText"));
    auto* confirmShow = PanelStyle::button(QStringLiteral("Show"),
                                           QStringLiteral("scriptureConfirmShow"), confirm_, true);
    auto* confirmDismiss = PanelStyle::button(QStringLiteral("Dismiss"),
                                              QStringLiteral("scriptureConfirmDismiss"), confirm_);
    confirmDismiss->setToolTip(QStringLiteral("Dismiss (Esc)"));
    auto* confirmRow = new QHBoxLayout(confirm_);
    confirmRow->setContentsMargins(12, 8, 8, 8);
    confirmRow->addWidget(confirmText_, 1);
    confirmRow->addWidget(confirmShow);
    confirmRow->addWidget(confirmDismiss);
    status_ = PanelStyle::statusLine(QStringLiteral("scriptureStatus"), this);

    auto* steps = new QHBoxLayout;
    steps->addWidget(prev_);
    steps->addWidget(next_);
    steps->addStretch();
    // Beside the steps, where the row has room: the actions' row has none.
    steps->addWidget(train_);
    // Train was created after listen; this puts it right after Next in the tab chain, matching
    // where it sits on screen.
    setTabOrder(next_, train_);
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

    // The state's answer decides whether the entry swallows the key.
    entry_->setKeyHandler([this](ScripturePanelState::EntryKey key) {
        return state_.keyPressed(key, entry_->selection());
    });
    // Text put in by a dictation tool through the accessibility interface
    // counts as typed; the panel's own sets are made with signals blocked.
    connect(entry_, &QLineEdit::textChanged, this,
            [this](const QString& text) { state_.onQueryChanged(text, entry_->selection()); });
    connect(entry_, &QLineEdit::returnPressed, this,
            [this] { engine::runDetached(state_.submit(), "Showing scripture"); });
    // The list may be stale when clicked, so the row is checked against the current suggestions
    // and ignored while busy.
    connect(suggestions_, &RowList::rowClicked, this, [this](int row) {
        if (state_.busy() || row < 0 || row >= state_.suggestions().size()) return;
        engine::runDetached(state_.show(state_.suggestions().at(row).ref()), "Showing scripture");
    });
    connect(prev_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.nudgeVerse(false), "Previous verse"); });
    connect(next_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.nudgeVerse(true), "Next verse"); });
    connect(display_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.show(), "Showing scripture"); });
    connect(clear_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.clear(), "Clearing scripture"); });
    connect(confirmShow, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.confirmPendingRef(), "Showing a heard reference"); });
    connect(confirmDismiss, &QPushButton::clicked, this, [this] { state_.dismissPendingRef(); });
    connect(listen_, &QPushButton::clicked, this,
            [this] { engine::runDetached(state_.listening().toggleListen(), "Listening for scripture"); });
    connect(train_, &QPushButton::clicked, this, &ScripturePanel::openVoiceTraining);
    connect(transcript_, &ScriptureTranscript::inputChosen, this,
            [this](std::optional<QString> id) { state_.chooseListenInput(std::move(id)); });
    // entryWritten copies the state's text into the field; changed redraws the rest.
    connect(&state_, &ScripturePanelState::entryWritten, this, &ScripturePanel::copyEntry);
    connect(&state_, &ScripturePanelState::changed, this, &ScripturePanel::refresh);
    // The field first, so refresh() draws ghost and suggestions against the right text.
    copyEntry();
    refresh();
}

void ScripturePanel::openVoiceTraining() {
    // Started before the dialog opens, and ended when it finishes whichever way it closes.
    engine::runDetached(state_.beginVoiceTraining(), "Pausing listening for voice training");
    // Goes with the panel, whose state it draws.
    auto* dialog = new VoiceTrainingDialog(state_.training(), this);
    // The dialog is deleted later, after finished has been fully delivered.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        engine::runDetached(state_.endVoiceTraining(), "Ending voice training");
        dialog->deleteLater();
    });
    dialog->open();
}

void ScripturePanel::copyEntry() {
    // An unchanged text is left alone, since setText would move the caret to the end.
    if (entry_->text() == state_.entry()) return;
    const QSignalBlocker quiet(entry_);
    entry_->setText(state_.entry());  // the caret goes to the end
}

void ScripturePanel::refresh() {
    const bool busy = state_.busy();
    entry_->setGhost(state_.inlineHint());

    QList<RowList::Row> rows;
    for (const ScriptureSuggestion& s : state_.suggestions())
        rows.append({s.ref(), s.preview(), 2});
    suggestions_->setRows(rows);
    suggestions_->setHighlighted(state_.highlightedIndex());
    // The click handler checks busy too, so a click that slips through still does nothing.
    suggestions_->setClickable(!busy);

    const std::optional<QString> previous = state_.prevVerseTarget();
    const std::optional<QString> following = state_.nextVerseTarget();
    // Each step is enabled only when the state names a target, and its tooltip shows that target.
    prev_->setEnabled(!busy && previous.has_value());
    next_->setEnabled(!busy && following.has_value());
    prev_->setToolTip(StudioTheme::plainToolTip(previous.value_or(QString())));
    next_->setToolTip(StudioTheme::plainToolTip(following.value_or(QString())));
    display_->setEnabled(!busy);
    clear_->setEnabled(!busy);
    listen_->setEnabled(!busy);
    train_->setEnabled(!busy);

    if (const auto& cue = state_.liveCue())
        live_->showLive(QStringLiteral("LIVE: %1").arg(cue->ref()), cue->text());
    else
        live_->showIdle(ScripturePanelState::kNothingLive);

    refreshListening();

    const bool offered = state_.pendingRef().has_value();
    // Checked before setVisible so the scroll happens only when an offer first appears, not on
    // every refresh while it stands.
    if (offered && confirm_->isHidden()) bringOfferIntoView();
    confirm_->setVisible(offered);
    if (state_.pendingRef())
        confirmText_->setText(QStringLiteral("Show %1 on listen?").arg(*state_.pendingRef()));
    status_->setText(state_.status());
}

// The board scrolls on a small window; an offer the operator cannot see would go
// on air unrefused.
void ScripturePanel::bringOfferIntoView() {
    // Deferred to the event loop with confirm_ as context, so it is dropped if the bar is gone.
    QTimer::singleShot(0, confirm_, [this] {
        // The bar was hidden until now: lay the board out before measuring it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The nearest enclosing scroll area scrolls the bar into view with a padding's margin;
        // with none, nothing moves.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(confirm_, 0, PanelStyle::kPadding);
                return;
            }
    });
}

void ScripturePanel::refreshListening() {
    const ScriptureListening& listening = state_.listening();
    const bool on = listening.toggleOn();
    // The "filled" property tracks the drawn state, so text, icon and style change only when
    // listening turns on or off.
    if (listen_->property("filled").toBool() != on) {
        listen_->setProperty("filled", on);
        listen_->setText(on ? QStringLiteral("Stop listening")
                            : QStringLiteral("Listen for scripture"));
        listen_->setAccessibleName(listen_->text());
        listen_->setIcon(microphoneIcon(on, on ? StudioTheme::background : StudioTheme::text));
        // Unpolish then polish makes style sheet rules that select on the property apply again.
        listen_->style()->unpolish(listen_);
        listen_->style()->polish(listen_);
    }
    // Shown while listening is wanted, which the state tracks apart from toggleOn.
    transcript_->setVisible(listening.listenWanted());
    transcript_->setHeard(
        {listening.transcript(), listening.transcriptFinal(), listening.recognizerActive()});
    QList<ScriptureTranscript::Input> inputs;
    for (const AudioInputDevice& device : state_.listenInputs())
        inputs.append({device.deviceId(), device.label()});
    transcript_->setInputs(inputs, state_.listenInputChoice());
}
