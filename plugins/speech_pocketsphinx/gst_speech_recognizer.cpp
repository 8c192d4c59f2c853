#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"

#include <QDebug>

namespace speech {

namespace {

engine::SpeechRecognitionResult resultOf(const Hypothesis& hypothesis, double runStart) {
    return {{{QString::fromStdString(hypothesis.words), 0}},
            hypothesis.final ? engine::SpeechResultType::Final : engine::SpeechResultType::Partial,
            hypothesis.endSeconds - runStart};
}

}  // namespace

// One run: a capture whose samples go through the decoder on its worker; the
// hypotheses reach the UI thread through the capture's relay.
class GstSpeechRecognizer::Run {
public:
    Run(GstElement* pipeline, std::shared_ptr<ListeningDecoder> decoder, bool partials,
        ResultCallback onResult, std::function<void(bool, QString)> ended)
        : decoder_(std::move(decoder)),
          partials_(partials),
          onResult_(std::move(onResult)),
          runStart_(decoder_->seconds()),
          capture_(pipeline, {[this](std::span<const std::int16_t> samples) {
                                  decoder_->feed(samples, heard_);
                                  deliver();
                              },
                              [this] {
                                  decoder_->finish(heard_);
                                  deliver();
                              },
                              std::move(ended)}) {}

    bool start() { return capture_.start(); }
    QCoro::Task<> end(bool keepWords) { return capture_.end(keepWords); }
    bool ending() const { return capture_.ending(); }

private:
    void deliver() {
        for (const Hypothesis& hypothesis : heard_) {
            if (!hypothesis.final && !partials_) continue;
            capture_.relay().post([this, result = resultOf(hypothesis, runStart_)] {
                if (auto onResult = onResult_) onResult(result);
            });
        }
        heard_.clear();
    }

    std::shared_ptr<ListeningDecoder> decoder_;
    bool partials_;
    ResultCallback onResult_;
    double runStart_;
    std::vector<Hypothesis> heard_;
    // Last: its worker uses the fields above until it has ended.
    Capture capture_;
};

GstSpeechRecognizer::GstSpeechRecognizer(RecognizerConfig config) : config_(std::move(config)) {}

GstSpeechRecognizer::~GstSpeechRecognizer() = default;

void GstSpeechRecognizer::reportError(const QString& message, bool permanent) {
    qWarning().noquote() << "Speech recognition:" << message;
    if (auto onError = onError_) onError({message, permanent});
}

QCoro::Task<bool> GstSpeechRecognizer::initialize(ErrorCallback onError, StatusCallback onStatus) {
    onError_ = std::move(onError);
    onStatus_ = std::move(onStatus);
    if (decoder_) co_return true;
    gstmedia::ensureGstInitialised();
    auto self = shared_from_this();
    try {
        co_await loadDecoder();
    } catch (const DecoderError& failure) {
        reportError(QString::fromStdString(failure.what()), failure.permanent);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> GstSpeechRecognizer::loadDecoder() {
    SpeechModel model = config_.model;
    model.voiceProfile = profile_.toStdString();
    const QString profile = profile_;
    // Loading the models takes a second or more. The work is a named
    // variable: g++ 12 destroys captures of a temporary in co_await twice.
    auto load = engine::workers::run([model, tuning = config_.tuning] {
        return std::make_shared<ListeningDecoder>(model, tuning);
    });
    decoder_ = co_await std::move(load);
    decoderProfile_ = profile;
}

void GstSpeechRecognizer::useVoiceProfile(QString profileFolder) {
    profile_ = std::move(profileFolder);
}

QCoro::Task<> GstSpeechRecognizer::listen(engine::SpeechListenOptions options,
                                          ResultCallback onResult) {
    if (!decoder_)
        throw engine::PlatformException("notInitialized",
                                        "The speech recognizer is not initialised.");
    auto self = shared_from_this();
    if (run_) co_await endRun(false);
    if (auto retiring = std::exchange(retiring_, nullptr)) co_await retiring->end(true);
    if (decoderProfile_ != profile_) {
        // Another speaker's adaptation, or none: the next run hears with it.
        try {
            co_await loadDecoder();
        } catch (const DecoderError& failure) {
            throw engine::PlatformException("voiceProfile", failure.what());
        }
    }
    GstElement* pipeline = co_await speechInput(config_, options.inputDeviceId);

    std::weak_ptr<GstSpeechRecognizer> weak = self;
    auto run = std::make_shared<Run>(
        pipeline, decoder_, options.partialResults, onResult,
        // A run's relay closes when it ends, so this is always the current run.
        [weak](bool endOfInput, QString message) {
            auto recognizer = weak.lock();
            if (!recognizer || !recognizer->run_) return;
            auto run = recognizer->run_;
            // The error's listener may end the run itself.
            if (!endOfInput)
                recognizer->reportError(QStringLiteral("audio_error: ") + message, false);
            recognizer->runEnded(run, endOfInput ? kDone : kNotListening);
        });
    run_ = run;
    if (!run->start()) {
        run_.reset();
        co_await run->end(false);
        reportError(QStringLiteral("audio_error: The microphone could not be opened for speech."),
                    false);
        if (auto onStatus = onStatus_) onStatus(kNotListening);
        co_return;
    }
    if (auto onStatus = onStatus_) onStatus(kListening);
}

void GstSpeechRecognizer::runEnded(std::shared_ptr<Run> run, const QString& status) {
    // The pipeline and the worker wind down away from the UI thread.
    if (run_ != run) return;
    run_.reset();
    // The next run waits until this one has let go of the decoder.
    retiring_ = run;
    auto ending = [](std::shared_ptr<Run> run) -> QCoro::Task<> { co_await run->end(true); };
    ending(run);
    if (auto onStatus = onStatus_) onStatus(status);
}

bool GstSpeechRecognizer::isListening() const {
    return run_ && !run_->ending();
}

QCoro::Task<> GstSpeechRecognizer::endRun(bool keepWords) {
    auto run = std::exchange(run_, nullptr);
    if (!run) co_return;
    auto self = shared_from_this();
    co_await run->end(keepWords);
    if (auto onStatus = onStatus_) onStatus(kDone);
}

QCoro::Task<> GstSpeechRecognizer::stop() {
    co_await endRun(true);
}

QCoro::Task<> GstSpeechRecognizer::cancel() {
    co_await endRun(false);
}

}  // namespace speech
