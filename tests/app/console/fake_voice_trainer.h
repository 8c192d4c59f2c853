#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/voice_trainer.h"
#include "engine/platform_exception.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <optional>

namespace testsupport {

// A trainer driven by the test, answering as the plug-in does: takes arrive
// while listening when the test says so, the check answers per recording, and
// an adaptation reports progress, writes the profile folder whole at its end
// unless it did not help, and raises "cancelled" after cancel().
class FakeVoiceTrainer : public engine::VoiceTrainer {
public:
    QString takesFolder;
    QString takesInput;
    bool listening = false;
    int stops = 0;
    // Recordings that do not say their words.
    QSet<QString> wrong;
    QList<engine::VoiceClip> adapted;
    // When set, adapt() waits for it after its first progress report.
    std::optional<engine::Completion<>> adaptGate;
    std::optional<std::string> adaptFails;
    // When false, listening heard the clips worse with the adaptation: it is not kept.
    bool adaptationHelps = true;

    QCoro::Task<> startTakes(QString inputDeviceId, QString folder, TakeCallback onTake) override {
        takesInput = inputDeviceId;
        takesFolder = folder;
        onTake_ = std::move(onTake);
        listening = true;
        co_return;
    }
    QCoro::Task<> stopTakes() override {
        ++stops;
        listening = false;
        onTake_ = nullptr;
        co_return;
    }
    QCoro::Task<bool> saysWords(QString audioPath, QString) override {
        co_return !wrong.contains(QFileInfo(audioPath).fileName());
    }
    QCoro::Task<bool> adapt(QList<engine::VoiceClip> clips, QString profileFolder,
                            ProgressCallback onProgress) override {
        cancelled_ = false;
        adapted = clips;
        if (onProgress) onProgress(0.5);
        if (adaptGate) co_await *adaptGate;
        if (cancelled_) throw engine::PlatformException("cancelled", "The training was cancelled.");
        if (adaptFails) throw engine::PlatformException("training", *adaptFails);
        if (onProgress) onProgress(1.0);
        if (!adaptationHelps) co_return false;
        QDir().mkpath(profileFolder);
        QFile transform(profileFolder + QStringLiteral("/mllr_matrix"));
        transform.open(QIODevice::WriteOnly);
        co_return true;
    }
    void cancel() override { cancelled_ = true; }

    // A stretch of speech ended: `name` in the takes folder.
    void take(const QString& name) const {
        if (auto onTake = onTake_) onTake(takesFolder + QLatin1Char('/') + name, 2.5);
    }

private:
    TakeCallback onTake_;
    bool cancelled_ = false;
};

}  // namespace testsupport
