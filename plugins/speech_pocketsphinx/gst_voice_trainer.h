#pragma once

#include "engine/facilities/voice_trainer.h"
#include "plugins/speech_pocketsphinx/speech_input.h"

#include <atomic>
#include <mutex>
#include <memory>

namespace speech {

class PromptAligner;

// Voice training on PocketSphinx and sphinxtrain: takes cut from the input at
// pauses, each checked against its sentence by forced alignment, and an MLLR
// adaptation computed by sphinxtrain's programs on a worker thread.
class GstVoiceTrainer : public engine::VoiceTrainer,
                        public std::enable_shared_from_this<GstVoiceTrainer> {
public:
    explicit GstVoiceTrainer(RecognizerConfig config);
    ~GstVoiceTrainer() override;

    QCoro::Task<> startTakes(QString inputDeviceId, QString folder, TakeCallback onTake) override;
    QCoro::Task<> stopTakes() override;
    QCoro::Task<bool> saysWords(QString audioPath, QString words) override;
    QCoro::Task<bool> adapt(QList<engine::VoiceClip> clips, QString profileFolder,
                            ProgressCallback onProgress) override;
    void cancel() override;

private:
    class Takes;

    RecognizerConfig config_;
    std::shared_ptr<Takes> takes_;
    // The aligner, made on first use off the UI thread and used there by one
    // check at a time.
    struct Checker;
    std::shared_ptr<Checker> checker_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace speech
