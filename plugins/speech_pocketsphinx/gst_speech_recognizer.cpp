#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/audio_sources.h"
#include "plugins/gst_common/gst_support.h"

#include <gst/app/gstappsink.h>

#include <QDebug>
#include <QFile>

#include <atomic>
#include <future>

namespace speech {

namespace {

using gstmedia::GstPtr;

constexpr GstClockTime kPullWait = 50 * GST_MSECOND;

engine::SpeechRecognitionResult resultOf(const Hypothesis& hypothesis, double runStart) {
    return {{{QString::fromStdString(hypothesis.words), 0}},
            hypothesis.final ? engine::SpeechResultType::Final : engine::SpeechResultType::Partial,
            hypothesis.endSeconds - runStart};
}

void linkDecodedPad(GstElement*, GstPad* pad, gpointer convert) {
    GstPtr<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(convert), "sink"));
    if (!gst_pad_is_linked(sink.get())) gst_pad_link(pad, sink.get());
}

// A source element for a sound file of any format GStreamer reads. Built by
// hand rather than from a description, so that no file name can change it.
GstElement* fileSource(const QString& path) {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    if (!file || !decode || !convert) {
        for (GstElement* e : {file, decode, convert})
            if (e) gst_object_unref(e);
        gst_object_unref(bin);
        throw engine::PlatformException("audio_error", "GStreamer cannot decode sound files here.");
    }
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(bin), file, decode, convert, nullptr);
    gst_element_link(file, decode);
    g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedPad), convert);
    GstPtr<GstPad> out(gst_element_get_static_pad(convert, "src"));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out.get()));
    return bin;
}

}  // namespace

RecognizerConfig RecognizerConfig::fromEnvironment() {
    RecognizerConfig config;
    config.media = gstmedia::MediaConfig::fromEnvironment();
    return config;
}

// One run: a capture pipeline into an app sink, and a worker thread that
// pulls its audio through the decoder. Everything the worker learns goes to
// the UI thread through the run's relay.
class GstSpeechRecognizer::Run {
public:
    struct Events {
        std::function<void(engine::SpeechRecognitionResult)> result;
        // The input ended (true) or failed (false, with a message).
        std::function<void(bool, QString)> ended;
    };

    Run(GstElement* pipeline, std::shared_ptr<ListeningDecoder> decoder, bool partials, Events events)
        : pipeline_(pipeline),
          decoder_(std::move(decoder)),
          partials_(partials),
          relay_(gstmedia::UiRelay::create()),
          events_(std::move(events)) {
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "speech");
        runStart_ = decoder_->seconds();
    }
    ~Run() {
        relay_->close();
        dropRequested_ = true;
        if (worker_.valid()) worker_.wait();
        if (sink_) gst_object_unref(sink_);
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }

    bool start() {
        gstmedia::relayBusMessages(pipeline_, relay_, [this](GstMessage* message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) fail(gstmedia::errorText(message));
        });
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        worker_ = engine::workers::start([this] { work(); });
        return true;
    }

    // Asks the worker to end; with keepWords the words under way become a
    // final result first. Then waits for it away from the UI thread.
    // Later calls wait for the first one.
    QCoro::Task<> end(bool keepWords) {
        if (ended_) {
            co_await *ended_;
            co_return;
        }
        ended_.emplace();
        if (!keepWords) relay_->close();
        (keepWords ? finishRequested_ : dropRequested_) = true;
        std::function<void()> windDown = [this] {
            if (worker_.valid()) worker_.wait();
            gst_element_set_state(pipeline_, GST_STATE_NULL);
        };
        co_await engine::workers::run(windDown);
        relay_->close();
        ended_->resolve();
    }

    bool ending() const { return finishRequested_ || dropRequested_; }

private:
    void work() {
        std::vector<Hypothesis> heard;
        try {
            while (!dropRequested_) {
                if (finishRequested_) {
                    decoder_->finish(heard);
                    deliver(heard);
                    return;
                }
                GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), kPullWait);
                if (!sample) {
                    if (!gst_app_sink_is_eos(GST_APP_SINK(sink_))) continue;
                    decoder_->finish(heard);
                    deliver(heard);
                    relay_->post([this] { notifyEnded(true, {}); });
                    return;
                }
                GstMapInfo map;
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    decoder_->feed(
                        std::span(reinterpret_cast<const std::int16_t*>(map.data), map.size / 2),
                        heard);
                    gst_buffer_unmap(buffer, &map);
                }
                gst_sample_unref(sample);
                deliver(heard);
            }
        } catch (const DecoderError& error) {
            relay_->post([this, message = QString::fromStdString(error.what())] { fail(message); });
        }
    }

    void deliver(std::vector<Hypothesis>& heard) {
        for (const Hypothesis& hypothesis : heard) {
            if (!hypothesis.final && !partials_) continue;
            relay_->post([this, result = resultOf(hypothesis, runStart_)] {
                if (auto onResult = events_.result) onResult(result);
            });
        }
        heard.clear();
    }

    void fail(const QString& message) { notifyEnded(false, message); }

    void notifyEnded(bool endOfInput, const QString& message) {
        if (std::exchange(notified_, true) || ending()) return;
        if (auto ended = events_.ended) ended(endOfInput, message);
    }

    GstElement* pipeline_;
    GstElement* sink_ = nullptr;
    std::shared_ptr<ListeningDecoder> decoder_;
    bool partials_;
    std::shared_ptr<gstmedia::UiRelay> relay_;
    Events events_;
    double runStart_ = 0;
    std::future<void> worker_;
    std::atomic<bool> finishRequested_ = false;
    std::atomic<bool> dropRequested_ = false;
    bool notified_ = false;
    std::optional<engine::Completion<>> ended_;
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
    std::shared_ptr<ListeningDecoder> decoder;
    std::optional<DecoderError> failure;
    // Loading the models takes a second or more. The work is a named
    // variable: g++ 12 destroys captures of a temporary in co_await twice.
    std::function<void()> load = [&, model = config_.model, tuning = config_.tuning] {
        try {
            decoder = std::make_shared<ListeningDecoder>(model, tuning);
        } catch (const DecoderError& error) {
            failure = error;
        }
    };
    co_await engine::workers::run(load);
    if (failure) {
        reportError(QString::fromStdString(failure->what()), failure->permanent);
        co_return false;
    }
    decoder_ = std::move(decoder);
    co_return true;
}

QCoro::Task<GstElement*> GstSpeechRecognizer::createSource(
    const engine::SpeechListenOptions& options) {
    if (!config_.sourceFile.isEmpty()) co_return fileSource(config_.sourceFile);
    if (config_.sourcePipeline.isEmpty())
        co_return co_await gstmedia::createAudioSource(config_.media, options.inputDeviceId);
    GError* error = nullptr;
    GstElement* source =
        gst_parse_bin_from_description(config_.sourcePipeline.toUtf8().constData(), TRUE, &error);
    if (!source) {
        const std::string message = error ? error->message : "bad pipeline";
        g_clear_error(&error);
        throw engine::PlatformException("audio_error", "The speech input is invalid: " + message);
    }
    co_return source;
}

QCoro::Task<> GstSpeechRecognizer::listen(engine::SpeechListenOptions options,
                                          ResultCallback onResult) {
    if (!decoder_)
        throw engine::PlatformException("notInitialized",
                                        "The speech recognizer is not initialised.");
    auto self = shared_from_this();
    if (run_) co_await endRun(false);
    if (auto retiring = std::exchange(retiring_, nullptr)) co_await retiring->end(true);
    GstElement* source = co_await createSource(options);

    GstElement* pipeline = gst_pipeline_new("speech");
    const char* convert =
        "audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved ! "
        "appsink name=speech sync=false max-buffers=64 drop=false";
    GError* error = nullptr;
    GstElement* tail = gst_parse_bin_from_description(convert, TRUE, &error);
    g_clear_error(&error);
    gst_bin_add_many(GST_BIN(pipeline), source, tail, nullptr);
    if (!tail || !gst_element_link(source, tail)) {
        gst_object_unref(pipeline);
        throw engine::PlatformException("audio_error", "The speech input cannot be converted.");
    }

    std::weak_ptr<GstSpeechRecognizer> weak = self;
    auto run = std::make_shared<Run>(
        pipeline, decoder_, options.partialResults,
        Run::Events{[onResult](engine::SpeechRecognitionResult result) {
                        if (auto f = onResult) f(result);
                    },
                    // A run's relay closes when it ends, so this is always the current run.
                    [weak](bool endOfInput, QString message) {
                        auto recognizer = weak.lock();
                        if (!recognizer || !recognizer->run_) return;
                        auto run = recognizer->run_;
                        // The error's listener may end the run itself.
                        if (!endOfInput)
                            recognizer->reportError(QStringLiteral("audio_error: ") + message,
                                                    false);
                        recognizer->runEnded(run, endOfInput ? kDone : kNotListening);
                    }});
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
