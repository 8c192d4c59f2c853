#pragma once

#include "app/console/panel_clock.h"
#include "engine/facilities/completion.h"
#include "engine/facilities/speech_recognizer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Listening for scripture references: keeps the shared recognizer running
// while the operator wants it, shows what it hears, and offers each heard
// reference for the listen page, showing it after a short delay unless the
// operator dismisses or confirms it first. Part of the scripture panel's state;
// it reaches the rest of the panel only through Panel.
class ScriptureListening : public QObject {
    Q_OBJECT
public:
    static inline const QString kListeningStatus =
        QStringLiteral("Listening for scripture references…");
    static constexpr std::chrono::milliseconds kOfferDelay{1200};
    static constexpr std::chrono::milliseconds kRestartDelay{350};
    static constexpr std::chrono::milliseconds kNoSpeechHintDelay{8000};
    // Shorter partial transcripts that hold a reference are not offered.
    static constexpr qsizetype kShortestOfferedPartial = 6;

    // What listening needs of the rest of the scripture panel.
    struct Panel {
        std::function<QString()> status;
        std::function<void(const QString&)> setStatus;
        // The reference the listen page shows now, if any.
        std::function<std::optional<QString>()> liveRef;
        // Puts a heard reference on the listen page; the panel reports back
        // through shown() or heardShowFailed().
        std::function<void(const QString& ref)> showHeard;
        // Tells the mixer that listening stopped; not waited for.
        std::function<void()> stopMixerListening;
        // The input to listen to: the microphone armed for the mix unless
        // the operator picked another; empty for the system default.
        std::function<QString()> inputDeviceId;
    };

    // `recognizer` may be null where the platform has none.
    ScriptureListening(std::shared_ptr<engine::SpeechRecognizer> recognizer, PanelClock& clock,
                       Panel panel, QObject* parent = nullptr);
    ~ScriptureListening() override;

    bool listenWanted() const { return listenWanted_; }
    bool recognizerActive() const { return recognizerActive_; }
    bool speechAvailable() const { return speechAvailable_; }
    bool restartPending() const { return restartPending_; }
    bool heardSomething() const { return heardSomething_; }
    const QString& transcript() const { return transcript_; }
    bool transcriptFinal() const { return transcriptFinal_; }
    const std::optional<QString>& pendingRef() const { return pendingRef_; }
    const std::optional<QString>& suppressedRef() const { return suppressedRef_; }
    // The toggle reads "Stop listening" while this holds.
    bool toggleOn() const { return listenWanted_ || recognizerActive_; }

    // The operator's listen toggle.
    QCoro::Task<> toggleListen();
    QCoro::Task<> initSpeech();
    QCoro::Task<> beginListenSession();
    void scheduleListenRestart();
    void armWatchdog();
    QCoro::Task<> stopListenSession();

    void onSpeechStatus(const QString& status);
    void onSpeechError(const engine::SpeechRecognitionError& error);
    void onSpeechResult(const engine::SpeechRecognitionResult& result);

    void handleHeardWords(const QString& words, bool final);
    void offerConfirm(const QString& ref);
    // The confirm bar's "Dismiss".
    void dismissPendingListen();
    // The confirm bar's "Show": ends the offer and gives its reference, which
    // the panel shows as if typed.
    std::optional<QString> takePendingRef();

    // The panel put a reference on the listen page, whichever way it came.
    void shown();
    // The panel could not show a heard reference: it is not offered again.
    void heardShowFailed(const QString& ref);
    // Whether the operator dismissed the heard reference after its delay ran
    // out, while the panel was showing it.
    bool dismissedWhileShown(const QString& ref) const;

    // The input to listen to may have changed: a run on another input
    // makes way for one on the new input.
    void inputChanged();

    // The panel is going away: listening ends, and nothing that arrives later
    // changes anything.
    void dispose();

    // The operator's sentence for a recognizer error, from its lower-case message.
    static QString humanSpeechError(const QString& message);

signals:
    void changed();
    // A heard reference was offered; the offline tool prints these.
    void offered(const QString& ref, double audioSeconds);

private:
    engine::SpeechListenOptions listenOptions() const;
    bool gone() const { return disposed_; }
    QCoro::Task<> switchInput();
    void setStatus(const QString& status);
    template <class T>
    void update(T& field, T value);
    void announce();

    std::shared_ptr<engine::SpeechRecognizer> recognizer_;
    PanelClock& clock_;
    Panel panel_;

    bool listenWanted_ = false;
    bool recognizerActive_ = false;
    bool speechAvailable_ = false;
    bool restartPending_ = false;
    bool heardSomething_ = false;
    QString transcript_;
    bool transcriptFinal_ = false;
    std::optional<QString> pendingRef_;
    std::optional<QString> suppressedRef_;
    std::unique_ptr<PanelClock::Pending> confirmTimer_;
    std::unique_ptr<PanelClock::Pending> restartTimer_;
    std::unique_ptr<PanelClock::Pending> watchdogTimer_;
    // The input the latest run was started on; none before the first.
    std::optional<QString> runInput_;
    // Counts the operator's switching on, so that a start still under way
    // knows whether a newer one has taken over.
    quint64 session_ = 0;
    // Set while the models load; a second start waits for it.
    std::optional<engine::Completion<>> loading_;
    // What the recognizer said went wrong while it loaded.
    std::optional<QString> initError_;
    // The status that says why recognition cannot be used.
    QString unavailable_;
    // A spoken step ("next verse") was offered for the utterance under way.
    bool steppedInUtterance_ = false;
    // Where in the run's audio the words being handled end.
    double heardAtSeconds_ = 0;
    bool disposed_ = false;
    bool dirty_ = false;
};

// Whether a status line explains why nothing is heard, so that the no-speech
// hint must not replace it.
bool scriptureStatusIsDiagnostic(const QString& text);

// Whether two references name the same passage as the recognizer and the
// service write it; false when `b` is none.
bool sameScriptureRef(const QString& a, const std::optional<QString>& b);
