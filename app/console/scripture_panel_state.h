#pragma once

#include "app/console/panel_clock.h"
#include "app/console/scripture_listening.h"
#include "app/console/speech_platform.h"
#include "app/console/voice_training_state.h"
#include "app/models/listen_page.h"
#include "app/scripture/inline_completion.h"

#include "app/models/mixer_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ApiClient;
class LiveBoardSync;
class MixerBridge;

// The scripture panel of the live board: a reference typed (with inline book
// completion and a debounced search) or stepped verse by verse goes on the
// stream's listen page. The widget draws these fields and hands the
// operator's edits and keys to it.
class ScripturePanelState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSuggestDelay{250};
    static inline const QString kNothingLive = QStringLiteral("No scripture on listen");

    // The keys the entry hands over before its own handling.
    enum class EntryKey { Tab, Right, Down, Up, Escape, Enter };

    // `mixer` and `speech` serve listening only; the mixer may be null.
    ScripturePanelState(ApiClient& api, QString streamUuid, LiveBoardSync& sync, MixerBridge* mixer,
                        PanelClock& clock = PanelClock::system(),
                        SpeechPlatform speech = {},
                        QObject* parent = nullptr);
    ~ScripturePanelState() override;

    const QString& entry() const { return entry_; }
    const QList<ScriptureSuggestion>& suggestions() const { return suggestions_; }
    int highlightedIndex() const { return highlightedIndex_; }
    const std::optional<ScriptureCue>& liveCue() const { return liveCue_; }
    const QString& status() const { return status_; }
    bool busy() const { return busy_; }
    // Ghost letters completing the typed book name.
    const QString& inlineHint() const { return inlineHint_; }

    // Loads what the listen page shows now.
    QCoro::Task<> hydrate();
    // An edit of the operator (never a write of the panel's own).
    void onQueryChanged(const QString& text, scripture::EntrySelection selection);
    // Restarts the debounced search for `text`.
    void scheduleSuggest(const QString& text);
    // Puts a reference (the entry when none is given) on the listen page.
    QCoro::Task<> show(std::optional<QString> text = std::nullopt, bool fromListen = false);
    QCoro::Task<> clear();
    QCoro::Task<> nudgeVerse(bool forward);

    // The reference the step buttons start from, and where they lead.
    std::optional<QString> navBaseRef() const;
    std::optional<QString> nextVerseTarget() const;
    std::optional<QString> prevVerseTarget() const;

    // Writes the completed book name into the entry; false when there is
    // nothing to complete (or, with requireCaretAtEnd, the caret is not at
    // the end).
    bool acceptInlineCompletion(scripture::EntrySelection selection,
                                bool requireCaretAtEnd = false);
    // Whether the panel consumed the key; Enter on a suggestion starts its show,
    // Escape without suggestions dismisses the offer.
    bool keyPressed(EntryKey key, scripture::EntrySelection selection);
    // Enter that reached the field: the highlighted (else the first)
    // suggestion, else the typed text.
    QCoro::Task<> submit();

    // "Train my voice": listening pauses while the operator reads the
    // training sentences, and goes on afterwards as it was.
    VoiceTrainingState& training() { return training_; }
    QCoro::Task<> beginVoiceTraining();
    QCoro::Task<> endVoiceTraining();

    // Listening for spoken references, with its toggle, transcript and offers.
    ScriptureListening& listening() { return listening_; }
    const ScriptureListening& listening() const { return listening_; }
    // The offer waiting for confirmation, and the one not to make again.
    const std::optional<QString>& pendingRef() const { return listening_.pendingRef(); }
    const std::optional<QString>& suppressedRef() const { return listening_.suppressedRef(); }
    void setStatus(const QString& status);
    // The confirm bar's "Show": the offer goes on air as if typed.
    QCoro::Task<> confirmPendingRef();
    // The confirm bar's "Dismiss": the offer is not made again.
    void dismissPendingRef();

    // The inputs the operator may listen to: the mixer's. The one chosen for
    // listening, or none to follow the microphone chosen in SOURCE.
    QList<AudioInputDevice> listenInputs() const;
    const std::optional<QString>& listenInputChoice() const { return listenInputChoice_; }
    void chooseListenInput(std::optional<QString> deviceId);
    // The device listening uses: the choice, else SOURCE's microphone, else
    // empty for the system's default input.
    QString listenInputId() const;

signals:
    // Any field changed.
    void changed();
    // The panel wrote the entry itself; the caret goes to its end.
    void entryWritten();

private:
    void onLiveBoard();
    void onMixer();
    std::optional<QString> liveRef() const;
    void writeEntry(const QString& text);
    // Puts back what the listen page showed before `shown` replaced it.
    QCoro::Task<> takeBack(ScriptureCue shown, std::optional<ScriptureCue> before);
    void setSuggestions(QList<ScriptureSuggestion> suggestions);
    QCoro::Task<> suggest(QString text);

    ApiClient& api_;
    const QString uuid_;
    LiveBoardSync& sync_;
    MixerBridge* mixer_;
    PanelClock& clock_;

    QString entry_;
    QList<ScriptureSuggestion> suggestions_;
    int highlightedIndex_ = -1;
    std::optional<ScriptureCue> liveCue_;
    QString status_ = kNothingLive;
    bool busy_ = false;
    QString inlineHint_;
    qsizetype lastQueryLength_ = 0;
    std::unique_ptr<PanelClock::Pending> suggestTimer_;
    // The operator's letters, and what the entry became when a unique book
    // was written out for them; gone with the next edit that adds anything new.
    struct AutoCompletion {
        QString typed;
        QString completed;
    };
    std::optional<AutoCompletion> autoCompletion_;
    // Counts the operator's edits, so that an answer arriving after the
    // operator typed on never overwrites what they typed.
    quint64 edits_ = 0;
    std::optional<QString> listenInputChoice_;
    // What the mixer offered last, so that only a real change redraws.
    QList<AudioInputDevice> knownInputs_;
    QString knownInputId_;
    VoiceTrainingState training_;
    bool listenAfterTraining_ = false;
    // Last: it may call back into the fields above until it is gone.
    ScriptureListening listening_;
};
