#pragma once

#include "app/console/speech_platform.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

// "Train my voice": the operator reads the training sentences one after the
// other; each take that says its sentence is kept, one that does not is asked
// for again; then the trainer adapts listening to the voice, with progress
// and Cancel. The result is the operator's own and can be forgotten.
class VoiceTrainingState : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Reading, Checking, Adapting, Done, Failed };
    // Fewer matched sentences than this, and there is too little to adapt to.
    static constexpr int kFewestClips = 12;
    // After this many takes that did not match, the sentence may be skipped.
    static constexpr int kTriesBeforeSkip = 2;

    // `inputDeviceId` gives the input to record from, as listening uses it.
    VoiceTrainingState(SpeechPlatform platform, std::function<QString()> inputDeviceId,
                       QObject* parent = nullptr);
    ~VoiceTrainingState() override;

    // Training needs the trainer and a place for the operator's training.
    bool available() const;
    // The operator's training exists and listening uses it.
    bool trained() const { return trained_; }
    Phase phase() const { return phase_; }
    // The sentence to read now, 0-based, and how many there are.
    int promptIndex() const { return promptIndex_; }
    int promptCount() const;
    QString prompt() const;
    const QString& status() const { return status_; }
    // How far the adaptation has come, 0 to 1.
    double progress() const { return progress_; }
    bool canSkip() const { return phase_ == Phase::Reading && misses_ >= kTriesBeforeSkip; }

    // Starts with the first sentence (again).
    QCoro::Task<> start();
    // Leaves out the sentence that keeps failing.
    QCoro::Task<> skip();
    // Ends recording or the adaptation; the earlier training stays as it was.
    QCoro::Task<> cancel();
    // Deletes the operator's training; listening hears every voice alike.
    QCoro::Task<> forget();

signals:
    void changed();

private:
    void onTake(quint64 session, QString path);
    QCoro::Task<> check(quint64 session, QString path);
    QCoro::Task<> nextPrompt(quint64 session);
    QCoro::Task<> adapt(quint64 session);
    void enter(Phase phase, QString status);
    void fail(const QString& message);

    SpeechPlatform platform_;
    std::function<QString()> inputDeviceId_;
    bool trained_ = false;
    Phase phase_ = Phase::Idle;
    int promptIndex_ = 0;
    int misses_ = 0;
    double progress_ = 0;
    QString status_;
    QList<engine::VoiceClip> clips_;
    // Takes that arrived while another was checked, oldest first.
    QList<QString> waiting_;
    std::unique_ptr<QTemporaryDir> recordings_;
    // Counts starts and cancels, so that a take or an answer of an earlier
    // attempt changes nothing.
    quint64 session_ = 0;
};
