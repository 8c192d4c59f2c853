/*
 * Holds the scripture panel's state: the typed entry with its inline completion, the service's
 * suggestions, the verse live on the listen page and a status line. It also owns the listening and
 * voice-training parts. Typing goes through onQueryChanged, which may complete the book name and
 * schedules suggest. Keys, submit and listening offers all end in show, which stores the reference
 * with the service, records the returned cue and passes it to the live board sync. ScreenRef
 * checks after each awaited call leave a destroyed state alone, and edits_ lets late answers spare
 * newer typing.
 */
#include "app/console/scripture_panel_state.h"

#include "app/scripture/reference.h"
#include "app/services/api_client.h"
#include "app/services/failure_text.h"
#include "app/services/live_board_sync.h"
#include "app/services/mixer/mixer_bridge.h"
#include "app/support/screen_ref.h"
#include "engine/detached.h"

#include <QPointer>

namespace {

QString showingOnListen(const QString& ref) {
    return QStringLiteral("Showing %1 on listen").arg(ref);
}

}  // namespace

ScripturePanelState::ScripturePanelState(ApiClient& api, QString streamUuid, LiveBoardSync& sync,
                                         MixerBridge* mixer, PanelClock& clock,
                                         SpeechPlatform speech,
                                         QObject* parent)
    : QObject(parent),
      api_(api),
      uuid_(std::move(streamUuid)),
      sync_(sync),
      mixer_(mixer),
      clock_(clock),
      training_(speech, [this] { return listenInputId(); }),
      listening_(speech.recognizer, clock,
                 {
                     .status = [this] { return status_; },
                     .setStatus = [this](const QString& status) { setStatus(status); },
                     .liveRef = [this] { return liveRef(); },
                     .showHeard =
                         [this](const QString& ref) {
                             // A heard reference is shown with fromListen set, so a refusal stays
                             // quiet and a dismissal during the call takes the verse back.
                             engine::runDetached(show(ref, true), "Showing a heard reference");
                         },
                     .stopMixerListening =
                         [mixer = QPointer(mixer_)] {
                             // The QPointer makes a destroyed mixer get skipped instead of called.
                             if (mixer)
                                 engine::runDetached(mixer->stopScriptureListen(), "Stopping listening");
                         },
                     .inputDeviceId = [this] { return listenInputId(); },
                 }) {
    // onLiveBoard clears the live cue when the board turns to another kind.
    connect(&sync_, &LiveBoardSync::changed, this, &ScripturePanelState::onLiveBoard);
    connect(&listening_, &ScriptureListening::changed, this, &ScripturePanelState::changed);
    if (mixer_) {
        // These snapshots let onMixer ignore mixer signals that leave both the inputs and the
        // resolved listen input as they were.
        knownInputs_ = mixer_->inputs();
        knownInputId_ = listenInputId();
        connect(mixer_, &MixerBridge::changed, this, &ScripturePanelState::onMixer);
    }
}

ScripturePanelState::~ScripturePanelState() = default;

QCoro::Task<> ScripturePanelState::hydrate() {
    ScreenRef self(this);
    try {
        const ScriptureState answer = co_await api_.scriptureShow(uuid_);
        if (self.gone()) co_return;
        const std::optional<LiveBoardMode> mode = liveBoardModeFrom(answer.liveBoard);
        // A scripture answer counts as live only when showsOtherKind does not report another kind
        // for the board's mode. Otherwise the panel shows nothing live.
        if (answer.scripture && !showsOtherKind(mode, LiveBoardMode::Scripture)) {
            liveCue_ = answer.scripture;
            // What the operator may already have typed stays theirs.
            if (edits_ == 0) writeEntry(liveCue_->ref());
            inlineHint_.clear();
            status_ = showingOnListen(liveCue_->ref());
        } else {
            liveCue_.reset();
            status_ = kNothingLive;
        }
        emit changed();
        if (mode) sync_.apply(mode);
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        setStatus(QStringLiteral("Could not load scripture. Check your connection."));
    }
}

void ScripturePanelState::onLiveBoard() {
    // Returns unless showsOtherKind reports another kind on the board, so a scripture mode leaves
    // the cue in place.
    if (!showsOtherKind(sync_.mode(), LiveBoardMode::Scripture)) return;
    liveCue_.reset();
    status_ = kNothingLive;
    emit changed();
}

void ScripturePanelState::onQueryChanged(const QString& text, scripture::EntrySelection selection) {
    // Counted for show and hydrate, which keep the operator's text when it changed while they were
    // waiting.
    ++edits_;
    entry_ = text;
    // Compared with the previous length, which writeEntry also sets. A deletion never starts or
    // keeps a completion.
    const bool grew = text.size() >= lastQueryLength_;
    lastQueryLength_ = text.size();
    const bool caretAtEnd = selection.base == text.size() && selection.extent == text.size();
    // A fast typist's letters that only finish the name just written out
    // must not pile up behind it ("joh" became "John ", then "n" arrives).
    std::optional<QString> typedOn;
    // Only text that grew, with the caret at its end, can be letters typed into a completion.
    if (autoCompletion_ && grew && caretAtEnd)
        typedOn = scripture::typedIntoCompletion(autoCompletion_->typed, autoCompletion_->completed,
                                                 text);
    if (typedOn) {
        // Built before writeEntry, which resets autoCompletion_; the record is put back right
        // after it.
        const AutoCompletion kept{*typedOn, autoCompletion_->completed};
        writeEntry(kept.completed);
        autoCompletion_ = kept;
        emit changed();
        scheduleSuggest(entry_);
        return;
    }
    autoCompletion_.reset();
    // Without a kept completion, the edit may complete the entry outright or only offer a ghost
    // hint.
    const scripture::InlineHint hint = scripture::inlineHintAfterEdit(text, selection, grew);
    if (hint.replacement) {
        writeEntry(*hint.replacement);
        // Stored after writeEntry for the same reason. The next keystroke compares against both
        // the text typed and the text it became.
        autoCompletion_ = AutoCompletion{text, *hint.replacement};
        inlineHint_.clear();
    } else {
        inlineHint_ = hint.ghost;
    }
    emit changed();
    scheduleSuggest(entry_);
}

void ScripturePanelState::scheduleSuggest(const QString& text) {
    // Each edit replaces the timer handle. The query is the text as it was when this edit
    // scheduled the search.
    suggestTimer_ = clock_.after(kSuggestDelay,
                                 [this, text] { engine::runDetached(suggest(text), "Scripture search"); });
}

QCoro::Task<> ScripturePanelState::suggest(QString text) {
    const QString q = text.trimmed();
    if (q.isEmpty()) {
        // A blank query clears the list without asking the service.
        setSuggestions({});
        co_return;
    }
    ScreenRef self(this);
    try {
        QList<ScriptureSuggestion> answer = co_await api_.scriptureSuggest(uuid_, q);
        if (self.gone()) co_return;
        // Answers are taken in the order they arrive, a late one included.
        if (answer.isEmpty() && q.size() > 2)
            status_ = QStringLiteral("No matching verses for “%1”.").arg(q);
        setSuggestions(std::move(answer));
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        setStatus(e.message());
    } catch (...) {
        if (self.gone()) co_return;
        setStatus(QStringLiteral("Scripture search failed. Try again."));
    }
}

void ScripturePanelState::setSuggestions(QList<ScriptureSuggestion> suggestions) {
    suggestions_ = std::move(suggestions);
    // The first suggestion is highlighted, so Enter shows it at once; an empty list has no
    // highlight (-1).
    highlightedIndex_ = suggestions_.isEmpty() ? -1 : 0;
    emit changed();
}

QCoro::Task<> ScripturePanelState::show(std::optional<QString> text, bool fromListen) {
    // An explicit reference wins over the typed entry, and either is trimmed.
    const QString ref = text.value_or(entry_).trimmed();
    if (ref.isEmpty()) {
        setStatus(QStringLiteral("Enter a reference like John 3:16"));
        co_return;
    }
    busy_ = true;
    status_ = QStringLiteral("Showing %1…").arg(ref);
    emit changed();
    // Taken before the await: the edit count tells whether the operator typed meanwhile, and the
    // previous cue is what takeBack restores.
    const quint64 editsBefore = edits_;
    const std::optional<ScriptureCue> before = liveCue_;
    ScreenRef self(this);
    try {
        const ScriptureCue cue = co_await api_.scriptureStore(uuid_, ref);
        if (self.gone()) co_return;
        if (fromListen && listening_.dismissedWhileShown(ref)) {
            // Dismissed after its delay, while on its way: the listen page
            // goes back to what it showed before.
            co_await takeBack(cue, before);
            if (self.gone()) co_return;
            busy_ = false;
            emit changed();
            co_return;
        }
        liveCue_ = cue;
        // The entry takes the service's form of the reference, unless the
        // operator has typed on meanwhile: then their text and its
        // suggestions stay.
        if (edits_ == editsBefore) {
            writeEntry(cue.ref());
            inlineHint_.clear();
            suggestions_.clear();
            highlightedIndex_ = -1;
            suggestTimer_.reset();
        }
        status_ = showingOnListen(cue.ref());
        // Clears the offer and its suppression, whichever path the reference came by.
        listening_.shown();
        emit changed();
        sync_.show({LiveBoardMode::Scripture, cue.ref(), cue.text()});
    } catch (...) {
        if (self.gone()) co_return;
        if (fromListen) {
            // Quietly: the operator is not interrupted by a reference the
            // service refused, and it is not offered again.
            listening_.heardShowFailed(ref);
        } else {
            // Kept as an exception_ptr and rethrown to tell service errors from others, because
            // failureText needs the pointer in the inner catch.
            const std::exception_ptr failure = std::current_exception();
            try {
                std::rethrow_exception(failure);
            } catch (const ApiException& e) {
                status_ = e.message();
            } catch (...) {
                qWarning("Showing scripture failed: %s", qPrintable(failureText(failure)));
                status_ = QStringLiteral("Could not show that verse.");
            }
        }
    }
    // busy_ drops on every outcome except a destroyed state.
    busy_ = false;
    emit changed();
}

QCoro::Task<> ScripturePanelState::takeBack(ScriptureCue shown, std::optional<ScriptureCue> before) {
    ScreenRef self(this);
    // The page showed the dismissed verse for a moment: whatever else it
    // showed (a song, a still) is gone from it.
    liveCue_ = shown;
    sync_.markScripture();
    try {
        // A verse shown before is stored again and goes back on the board; with none before, the
        // listen page is cleared.
        if (before) {
            const ScriptureCue again = co_await api_.scriptureStore(uuid_, before->ref());
            if (self.gone()) co_return;
            liveCue_ = again;
            status_ = showingOnListen(again.ref());
            sync_.show({LiveBoardMode::Scripture, again.ref(), again.text()});
        } else {
            co_await api_.scriptureClear(uuid_);
            if (self.gone()) co_return;
            liveCue_.reset();
            status_ = QStringLiteral("Scripture cleared from listen");
            sync_.markCleared();
        }
    } catch (...) {
        if (self.gone()) co_return;
        // On failure the dismissed verse stays live, and the status tells the operator how to
        // remove it.
        status_ = QStringLiteral("Could not take %1 off listen. Clear it, or show another verse.")
                      .arg(shown.ref());
    }
    emit changed();
}

QCoro::Task<> ScripturePanelState::clear() {
    // The busy flag is announced before the call, so the panel can reflect it while the service
    // works.
    busy_ = true;
    emit changed();
    ScreenRef self(this);
    try {
        co_await api_.scriptureClear(uuid_);
        if (self.gone()) co_return;
        liveCue_.reset();
        status_ = QStringLiteral("Scripture cleared from listen");
        emit changed();
        // The board is marked cleared only after the service cleared and the panel announced it.
        sync_.markCleared();
    } catch (const ApiException& e) {
        if (self.gone()) co_return;
        status_ = e.message();
    } catch (...) {
        if (self.gone()) co_return;
        qWarning("Clearing scripture failed: %s",
                 qPrintable(failureText(std::current_exception())));
        status_ = QStringLiteral("Could not clear scripture. Check your connection.");
    }
    busy_ = false;
    emit changed();
}

std::optional<QString> ScripturePanelState::navBaseRef() const {
    if (liveCue_) {
        const QString live = liveCue_->ref().trimmed();
        // The live verse is the base when it parses. Otherwise the typed entry is, so stepping
        // works before anything is shown; if neither parses, there is no target.
        if (scripture::parseScriptureRef(live)) return live;
    }
    const QString typed = entry_.trimmed();
    if (scripture::parseScriptureRef(typed)) return typed;
    return std::nullopt;
}

std::optional<QString> ScripturePanelState::nextVerseTarget() const {
    const std::optional<QString> base = navBaseRef();
    return base ? scripture::nextVerseRef(*base) : std::nullopt;
}

std::optional<QString> ScripturePanelState::prevVerseTarget() const {
    const std::optional<QString> base = navBaseRef();
    return base ? scripture::previousVerseRef(*base) : std::nullopt;
}

QCoro::Task<> ScripturePanelState::nudgeVerse(bool forward) {
    const std::optional<QString> target = forward ? nextVerseTarget() : prevVerseTarget();
    // Without a target nothing happens. A target goes through show like a typed reference.
    if (target) co_await show(target);
}

bool ScripturePanelState::acceptInlineCompletion(scripture::EntrySelection selection,
                                                 bool requireCaretAtEnd) {
    const std::optional<QString> completed =
        scripture::inlineCompletionToAccept(entry_, selection, requireCaretAtEnd);
    // A declined completion returns false, so the caller lets the key do its usual work.
    if (!completed) return false;
    writeEntry(*completed);
    inlineHint_.clear();
    emit changed();
    scheduleSuggest(entry_);
    return true;
}

bool ScripturePanelState::keyPressed(EntryKey key, scripture::EntrySelection selection) {
    const int count = int(suggestions_.size());
    switch (key) {
    case EntryKey::Tab:
        // A pending inline completion takes priority over the suggestion list.
        if (acceptInlineCompletion(selection)) return true;
        if (count == 0) return false;
        // Copies the suggestion into the entry; showing it is a second step.
        writeEntry(suggestions_.at(std::max(highlightedIndex_, 0)).ref());
        inlineHint_.clear();
        suggestions_.clear();
        highlightedIndex_ = -1;
        emit changed();
        return true;
    case EntryKey::Right: return acceptInlineCompletion(selection, true);
    case EntryKey::Down:
    case EntryKey::Up:
        if (count == 0) return false;
        // Wraps around: with 3 suggestions, Down from 2 goes to 0 and Up from 0 goes to 2.
        highlightedIndex_ = key == EntryKey::Down ? (highlightedIndex_ + 1) % count
                                                  : (highlightedIndex_ + count - 1) % count;
        emit changed();
        return true;
    case EntryKey::Escape:
        // The first Escape closes the suggestion list; only when no list is open does it dismiss
        // an offer.
        if (count == 0) {
            // A wrong offer is one key away from gone, wherever the operator types.
            if (!pendingRef()) return false;
            dismissPendingRef();
            return true;
        }
        suggestions_.clear();
        highlightedIndex_ = -1;
        inlineHint_.clear();
        emit changed();
        return true;
    case EntryKey::Enter:
        // Without a valid highlight, Enter is left to the caller. The show runs detached, so the
        // key handler returns at once.
        if (count == 0 || highlightedIndex_ < 0 || highlightedIndex_ >= count) return false;
        engine::runDetached(show(suggestions_.at(highlightedIndex_).ref()), "Showing scripture");
        return true;
    }
    return false;
}

QCoro::Task<> ScripturePanelState::submit() {
    // Named first: g++ 12 mishandles temporaries inside an awaited expression.
    std::optional<QString> ref;
    // The highlighted suggestion comes first, then the first suggestion. With none at all, show
    // falls back to the typed entry.
    if (highlightedIndex_ >= 0 && highlightedIndex_ < suggestions_.size())
        ref = suggestions_.at(highlightedIndex_).ref();
    else if (!suggestions_.isEmpty())
        ref = suggestions_.first().ref();
    co_await show(ref);
}

void ScripturePanelState::setStatus(const QString& status) {
    // An unchanged status emits nothing.
    if (status == status_) return;
    status_ = status;
    emit changed();
}

std::optional<QString> ScripturePanelState::liveRef() const {
    return liveCue_ ? std::optional(liveCue_->ref()) : std::nullopt;
}

QCoro::Task<> ScripturePanelState::confirmPendingRef() {
    // takePendingRef ends the offer, so the offer's own delayed show finds nothing pending and
    // does not show the verse a second time.
    const std::optional<QString> ref = listening_.takePendingRef();
    if (!ref) co_return;
    co_await show(ref);
}

void ScripturePanelState::dismissPendingRef() {
    listening_.dismissPendingListen();
}

QCoro::Task<> ScripturePanelState::beginVoiceTraining() {
    ScreenRef self(this);
    // The sentences read for training are not references for the listen page.
    listenAfterTraining_ = listening_.toggleOn();
    // Only a toggle that was on is stopped; listenAfterTraining_ remembers it for
    // endVoiceTraining.
    if (listenAfterTraining_) co_await listening_.stopListenSession();
}

QCoro::Task<> ScripturePanelState::endVoiceTraining() {
    ScreenRef self(this);
    co_await training_.cancel();
    // The flag is cleared once read. Listening resumes only if it was on before training and
    // nothing has turned it on since.
    if (self.gone() || !std::exchange(listenAfterTraining_, false) || listening_.toggleOn())
        co_return;
    co_await listening_.toggleListen();
}

QList<AudioInputDevice> ScripturePanelState::listenInputs() const {
    return mixer_ ? mixer_->inputs() : QList<AudioInputDevice>();
}

QString ScripturePanelState::listenInputId() const {
    // An explicit choice wins, even an empty one, which means the system default. Otherwise the
    // mixer's selected input is used, then its saved microphone.
    if (listenInputChoice_) return *listenInputChoice_;
    if (!mixer_) return {};
    // "none" is SOURCE with the microphone off: then the system's default.
    const std::optional<QString> source =
        mixer_->selectedInputId() ? mixer_->selectedInputId() : mixer_->savedMicDeviceId();
    return source && *source != QLatin1String("none") ? *source : QString();
}

void ScripturePanelState::chooseListenInput(std::optional<QString> deviceId) {
    // Choosing the same again does nothing. knownInputId_ is updated so onMixer does not take the
    // choice for a mixer change.
    if (deviceId == listenInputChoice_) return;
    listenInputChoice_ = std::move(deviceId);
    knownInputId_ = listenInputId();
    emit changed();
    listening_.inputChanged();
}

void ScripturePanelState::onMixer() {
    const QString inputId = listenInputId();
    // The signal is ignored only when both the device list and the resolved input match the
    // snapshot.
    if (mixer_->inputs() == knownInputs_ && inputId == knownInputId_) return;
    knownInputs_ = mixer_->inputs();
    knownInputId_ = inputId;
    emit changed();
    listening_.inputChanged();
}

void ScripturePanelState::writeEntry(const QString& text) {
    autoCompletion_.reset();
    entry_ = text;
    // The next onQueryChanged measures growth from the written text. Any completion record ends
    // here, which is why onQueryChanged stores its record after calling this.
    lastQueryLength_ = text.size();
    emit entryWritten();
}
