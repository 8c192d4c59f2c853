/*
 * Records training takes from a speech input, checks a recording against its sentence, and runs a
 * voice adaptation, with the heavy work done on worker threads. Takes wraps a Capture whose worker
 * feeds samples to a TakeCutter; each take it cuts is written as a numbered WAV file and reported
 * on the UI thread through the capture's relay. A shared Checker holds one PromptAligner, built on
 * first use behind a mutex, so the warm-up posted by startTakes and any saysWords check never use
 * it at once. adapt runs VoiceAdaptation on a worker with progress relayed to the UI thread, and
 * cancel sets the flag of the latest adapt run.
 */
#include "plugins/speech_pocketsphinx/gst_voice_trainer.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/speech_pocketsphinx/prompt_aligner.h"
#include "plugins/speech_pocketsphinx/take_cutter.h"
#include "plugins/speech_pocketsphinx/voice_adaptation.h"
#include "plugins/speech_pocketsphinx/wav_file.h"

#include <QDir>

#include <vector>

namespace speech {

// Listening for takes: the capture's samples go through the cutter on its
// worker, and each take is written and reported on the UI thread.
class GstVoiceTrainer::Takes {
public:
    // Only the samples handler is set: with no finish handler, a take still being cut when the
    // capture ends is never written, and with no ended handler, an input failure is not reported.
    // The lambda holds this, which stays valid because Takes lives behind a shared_ptr.
    Takes(GstElement* pipeline, QString folder, TakeCallback onTake)
        : folder_(std::move(folder)),
          onTake_(std::move(onTake)),
          capture_(pipeline, {[this](std::span<const std::int16_t> samples) { cut(samples); },
                              {},
                              {}}) {}

    bool start() { return capture_.start(); }
    // Ends by dropping, so the worker stops at its next check without a final flush.
    QCoro::Task<> end() { return capture_.end(false); }

private:
    // A single feed can complete several takes, or none.
    void cut(std::span<const std::int16_t> samples) {
        std::vector<std::vector<std::int16_t>> takes;
        cutter_.feed(samples, takes);
        for (const auto& take : takes) {
            // Numbers start at 1 and are padded to three digits, so the first take is
            // "take-001.wav" and the thousandth is "take-1000.wav".
            const QString path =
                QDir(folder_).filePath(QStringLiteral("take-%1.wav").arg(++count_, 3, 10, QLatin1Char('0')));
            writeWav(QDir::toNativeSeparators(path).toStdString(), take);
            // For example, at 16000 samples a second, a take of 24000 samples lasts 1.5 seconds.
            const double seconds = double(take.size()) / TakeCutter::kSampleRate;
            // The file is written on the worker before the report is posted, so the callback
            // always finds it on disk.
            capture_.relay().post([this, path, seconds] {
                if (auto onTake = onTake_) onTake(path, seconds);
            });
        }
    }

    QString folder_;
    TakeCallback onTake_;
    TakeCutter cutter_;
    int count_ = 0;
    // Last: its worker uses the fields above until it has ended.
    Capture capture_;
};

// Shared with worker lambdas by shared_ptr, so a check still running keeps the aligner and its
// lock alive.
struct GstVoiceTrainer::Checker {
    std::mutex lock;
    std::unique_ptr<PromptAligner> aligner;
};

GstVoiceTrainer::GstVoiceTrainer(RecognizerConfig config)
    : config_(std::move(config)), checker_(std::make_shared<Checker>()) {}

GstVoiceTrainer::~GstVoiceTrainer() = default;

QCoro::Task<> GstVoiceTrainer::startTakes(QString inputDeviceId, QString folder,
                                          TakeCallback onTake) {
    // Keeps the trainer alive across each suspension below.
    auto self = shared_from_this();
    // Any earlier capture is ended first, so only one Takes ever writes into a folder.
    co_await stopTakes();
    // The first take is checked without waiting for the models to load.
    engine::workers::post(
        [checker = checker_, model = config_.model] {
            const std::lock_guard hold(checker->lock);
            // The same test is made in saysWords, so whichever task gets the lock first builds the
            // aligner and the other reuses it.
            if (!checker->aligner) checker->aligner = std::make_unique<PromptAligner>(model);
        },
        "Preparing the sentence check");
    gstmedia::ensureGstInitialised();
    // mkpath also creates any missing parent folders, and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw engine::PlatformException("audio_error", "The recordings cannot be kept in " +
                                                           folder.toStdString() + ".");
    GstElement* pipeline = co_await speechInput(config_, inputDeviceId);
    // The pipeline passes to the Capture inside Takes, whose destructor stops and releases it.
    auto takes = std::make_shared<Takes>(pipeline, std::move(folder), std::move(onTake));
    if (!takes->start()) {
        // The capture is wound down before the error is raised, and takes_ is left untouched.
        co_await takes->end();
        throw engine::PlatformException("audio_error", "The microphone could not be opened.");
    }
    takes_ = std::move(takes);
}

QCoro::Task<> GstVoiceTrainer::stopTakes() {
    // The member is cleared before the await, so a second call made meanwhile finds nothing to
    // end.
    auto takes = std::exchange(takes_, nullptr);
    if (takes) co_await takes->end();
}

QCoro::Task<bool> GstVoiceTrainer::saysWords(QString audioPath, QString words) {
    auto self = shared_from_this();
    // Everything is captured by value and converted to std::string, so the worker uses no Qt
    // object owned by the UI thread.
    auto check = engine::workers::run([checker = checker_, model = config_.model,
                                       path = audioPath.toStdString(),
                                       sentence = words.toStdString()] {
        const std::lock_guard hold(checker->lock);
        if (!checker->aligner) checker->aligner = std::make_unique<PromptAligner>(model);
        return checker->aligner->says(readWav(path), sentence);
    });
    try {
        // Errors other than DecoderError pass through unchanged.
        co_return co_await std::move(check);
    } catch (const DecoderError& failure) {
        // A broken model is permanent and reported as "model"; a word missing from the
        // dictionaries is not permanent and becomes "training".
        throw engine::PlatformException(failure.permanent ? "model" : "training", failure.what());
    }
}

QCoro::Task<bool> GstVoiceTrainer::adapt(QList<engine::VoiceClip> clips, QString profileFolder,
                                         ProgressCallback onProgress) {
    auto self = shared_from_this();
    // Each run gets its own flag, so cancel only reaches the run started last.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    auto relay = gstmedia::UiRelay::create();
    std::vector<TrainingClip> training;
    for (const engine::VoiceClip& clip : clips)
        training.push_back({clip.audioPath.toStdString(), clip.words.toStdString()});
    auto work = engine::workers::run([model = config_.model, training, cancelled, relay,
                                      folder = profileFolder.toStdString(), onProgress] {
        const VoiceAdaptation adaptation(model);
        // The worker's result is empty when the run stops on the flag; progress fractions are
        // posted to the UI thread rather than reported on the worker.
        return adaptation.run(training, folder,
                              [relay, onProgress](double fraction) {
                                  relay->post([onProgress, fraction] {
                                      if (onProgress) onProgress(fraction);
                                  });
                              },
                              *cancelled);
    });
    std::optional<AdaptationScore> score;
    try {
        score = co_await std::move(work);
    } catch (const DecoderError& failure) {
        // The relay is closed on both paths, so no progress reaches the callback once adapt has
        // returned or thrown.
        relay->close();
        throw engine::PlatformException("training", failure.what());
    }
    relay->close();
    if (!score) throw engine::PlatformException("cancelled", "The training was cancelled.");
    co_return score->kept();
}

void GstVoiceTrainer::cancel() {
    // Does nothing before the first adapt.
    if (cancelled_) *cancelled_ = true;
}

}  // namespace speech
