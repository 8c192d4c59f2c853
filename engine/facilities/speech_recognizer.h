#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// Speech to text from an audio input. One instance serves the whole app.
// Every callback runs on the UI thread; none runs after stop() or cancel()
// has returned, until the next listen().

struct SpeechRecognitionWords {
    QString recognizedWords;
    double confidence = 0;  // 0 to 1; 0 when the recognizer cannot tell
};

enum class SpeechResultType { Partial, Intermediate, Final };

struct SpeechRecognitionResult {
    // Best first; may be empty.
    std::vector<SpeechRecognitionWords> alternates;
    SpeechResultType type = SpeechResultType::Partial;
    // Where in the run's audio the words end, in seconds from its start.
    double audioSeconds = 0;
};

struct SpeechRecognitionError {
    QString errorMsg;
    // The recognizer cannot work on this machine until something changes.
    bool permanent = false;
};

struct SpeechListenOptions {
    bool partialResults = true;
    QString listenMode = QStringLiteral("dictation");
    QString localeId = QStringLiteral("en_US");
    bool onDevice = false;
    int sampleRate = 0;  // 0: the recognizer's own
    bool enableHapticFeedback = false;
    bool autoPunctuation = false;
    bool cancelOnError = false;
    std::optional<std::chrono::milliseconds> listenFor;
    std::optional<std::chrono::milliseconds> pauseFor;
    // The input to listen to: a device id as the WebRTC stack lists them;
    // empty or "default" for the system's default input.
    QString inputDeviceId;
};

class SpeechRecognizer {
public:
    // Status texts reported through the status callback.
    static inline const QString kListening = QStringLiteral("listening");
    static inline const QString kNotListening = QStringLiteral("notListening");
    static inline const QString kDone = QStringLiteral("done");

    using ErrorCallback = std::function<void(const SpeechRecognitionError&)>;
    using StatusCallback = std::function<void(const QString&)>;
    using ResultCallback = std::function<void(const SpeechRecognitionResult&)>;

    virtual ~SpeechRecognizer();
    // True when recognition can be used on this machine. Raises
    // PlatformException when the recognizer itself is broken. The callbacks
    // replace those of an earlier call.
    virtual QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus) = 0;
    // Starts a run; returns once the start request is done. A run goes on
    // until stopped, cancelled, its input ends or an error ends it; it then
    // reports "done" or "notListening". Raises PlatformException when a run
    // cannot start at all.
    virtual QCoro::Task<> listen(SpeechListenOptions options, ResultCallback onResult) = 0;
    virtual bool isListening() const = 0;
    // Ends the run after delivering the words heard so far as a final result.
    virtual QCoro::Task<> stop() = 0;
    // Ends the run at once; the words not yet delivered are dropped.
    virtual QCoro::Task<> cancel() = 0;
    // Listens with a speaker's adaptation (a folder a VoiceTrainer wrote), or
    // with none when `profileFolder` is empty, from the next run on.
    virtual void useVoiceProfile(QString profileFolder) = 0;
};

}  // namespace engine
