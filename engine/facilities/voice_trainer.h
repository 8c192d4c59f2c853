#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace engine {

// Adapts the speech recognizer to one speaker from sentences they read aloud.
// Every callback runs on the UI thread; the heavy work never does.

// One sentence read aloud: a 16 kHz mono WAV file and the words it says.
struct VoiceClip {
    QString audioPath;
    QString words;
};

class VoiceTrainer {
public:
    // A stretch of speech ended: its recording, and how long it is.
    using TakeCallback = std::function<void(QString audioPath, double seconds)>;
    // How far an adaptation has come, 0 to 1.
    using ProgressCallback = std::function<void(double fraction)>;

    virtual ~VoiceTrainer();

    // Listens to an input (a device id as the WebRTC stack lists them; empty
    // for the default) and writes each stretch of speech, cut at a pause, as
    // a file in `folder`. Raises PlatformException when the input cannot be
    // opened. One listening at a time: a second call ends the first.
    virtual QCoro::Task<> startTakes(QString inputDeviceId, QString folder,
                                     TakeCallback onTake) = 0;
    // Ends listening; a stretch under way is dropped.
    virtual QCoro::Task<> stopTakes() = 0;

    // Whether the recording says these words, as far as the recognizer can
    // align them; false for a sentence read wrongly or not at all.
    virtual QCoro::Task<bool> saysWords(QString audioPath, QString words) = 0;

    // Computes the speaker's adaptation from the clips and writes it into
    // `profileFolder` (replacing what was there only once it is complete).
    // False when listening heard the clips worse with it than without: it is
    // then not kept, and the folder stays as it was. Raises
    // PlatformException: code "cancelled" after cancel(), otherwise with a
    // message for the operator.
    virtual QCoro::Task<bool> adapt(QList<VoiceClip> clips, QString profileFolder,
                                    ProgressCallback onProgress) = 0;
    // Ends an adaptation under way; its folder is left as it was.
    virtual void cancel() = 0;
};

}  // namespace engine
