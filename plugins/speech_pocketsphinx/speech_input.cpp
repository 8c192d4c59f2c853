/*
 * Builds the speech pipeline and runs captures over it. speechInput picks a source (a sound file,
 * a pipeline description, or the configured device) and links it to a fixed conversion ending in
 * an app sink named "speech". A Capture plays that pipeline while a worker pulls samples, waiting
 * at most 50 ms at a time, and passes them to its handlers. Atomic flags carry finish and drop
 * requests from the UI thread to the worker, while the relay carries results back. The ended_
 * completion lets every later end call wait for the first one.
 */
#include "plugins/speech_pocketsphinx/speech_input.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/audio_sources.h"

#include <gst/app/gstappsink.h>

#include <QFile>

namespace speech {

namespace {

using gstmedia::GstPtr;

// Bounds how long a request to end waits before the worker sees it.
constexpr GstClockTime kPullWait = 50 * GST_MSECOND;

// decodebin creates its pads only once the stream type is known; only the first is linked, as
// later pads find convert's sink already taken.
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
    // The elements are not in the bin yet at this point, so each one is released on its own.
    if (!file || !decode || !convert) {
        for (GstElement* e : {file, decode, convert})
            if (e) gst_object_unref(e);
        gst_object_unref(bin);
        throw engine::PlatformException("audio_error", "GStreamer cannot decode sound files here.");
    }
    // encodeName gives the file name in the local 8-bit encoding that filesrc expects.
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_bin_add_many(GST_BIN(bin), file, decode, convert, nullptr);
    gst_element_link(file, decode);
    g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedPad), convert);
    GstPtr<GstPad> out(gst_element_get_static_pad(convert, "src"));
    // The ghost pad exposes convert's output as the bin's "src", so the bin links like a single
    // element.
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out.get()));
    return bin;
}

QCoro::Task<GstElement*> inputSource(const RecognizerConfig& config, const QString& deviceId) {
    // A source file takes precedence over a pipeline description, and the device source is used
    // only when both are empty.
    if (!config.sourceFile.isEmpty()) co_return fileSource(config.sourceFile);
    if (config.sourcePipeline.isEmpty())
        co_return co_await gstmedia::createAudioSource(config.media, deviceId);
    GError* error = nullptr;
    GstElement* source =
        gst_parse_bin_from_description(config.sourcePipeline.toUtf8().constData(), TRUE, &error);
    if (!source) {
        const std::string message = error ? error->message : "bad pipeline";
        g_clear_error(&error);
        throw engine::PlatformException("audio_error", "The speech input is invalid: " + message);
    }
    co_return source;
}

}  // namespace

RecognizerConfig RecognizerConfig::fromEnvironment() {
    RecognizerConfig config;
    config.media = gstmedia::MediaConfig::fromEnvironment();
    return config;
}

QCoro::Task<GstElement*> speechInput(const RecognizerConfig& config, const QString& deviceId) {
    GstElement* source = co_await inputSource(config, deviceId);
    GstElement* pipeline = gst_pipeline_new("speech");
    // sync=false lets file and pipeline sources run as fast as they decode; with max-buffers=64
    // and drop=false, a slow worker holds back upstream instead of losing audio.
    const char* convert =
        "audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved ! "
        "appsink name=speech sync=false max-buffers=64 drop=false";
    GError* error = nullptr;
    GstElement* tail = gst_parse_bin_from_description(convert, TRUE, &error);
    g_clear_error(&error);
    gst_bin_add_many(GST_BIN(pipeline), source, tail, nullptr);
    // Releasing the pipeline also releases the source and tail already added to it.
    if (!tail || !gst_element_link(source, tail)) {
        gst_object_unref(pipeline);
        throw engine::PlatformException("audio_error", "The speech input cannot be converted.");
    }
    co_return pipeline;
}

Capture::Capture(GstElement* pipeline, Handlers handlers)
    : pipeline_(pipeline), handlers_(std::move(handlers)), relay_(gstmedia::UiRelay::create()) {
    // gst_bin_get_by_name returns a reference, released in the destructor.
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "speech");
}

Capture::~Capture() {
    // The worker uses sink_ and handlers_, so it is stopped and awaited before anything it uses is
    // released.
    relay_->close();
    dropRequested_ = true;
    if (worker_.valid()) worker_.wait();
    if (sink_) gst_object_unref(sink_);
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

bool Capture::start() {
    // Only error messages end the capture; end of stream is detected by the worker.
    gstmedia::relayBusMessages(pipeline_, relay_, [this](GstMessage* message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            notifyEnded(false, gstmedia::errorText(message));
    });
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    worker_ = engine::workers::start([this] { work(); });
    return true;
}

QCoro::Task<> Capture::end(bool keep) {
    // Later calls only wait for the first one, whatever keep they pass.
    if (ended_) {
        co_await *ended_;
        co_return;
    }
    ended_.emplace();
    // Dropping closes the relay at once, while keeping leaves it open until the worker has
    // finished.
    if (!keep) relay_->close();
    (keep ? finishRequested_ : dropRequested_) = true;
    // The wait for the worker runs on a worker thread, so the UI thread is never blocked.
    std::function<void()> windDown = [this] {
        if (worker_.valid()) worker_.wait();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    };
    co_await engine::workers::run(windDown);
    relay_->close();
    ended_->resolve();
}

void Capture::work() {
    try {
        // Drop is tested before finish, so drop wins when both are set.
        while (!dropRequested_) {
            if (finishRequested_) {
                if (handlers_.finish) handlers_.finish();
                return;
            }
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), kPullWait);
            if (!sample) {
                // A timeout without end of stream only loops again to recheck the flags.
                if (!gst_app_sink_is_eos(GST_APP_SINK(sink_))) continue;
                if (handlers_.finish) handlers_.finish();
                relay_->post([this] { notifyEnded(true, {}); });
                return;
            }
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                if (handlers_.samples)
                    handlers_.samples(std::span(reinterpret_cast<const std::int16_t*>(map.data),
                                                map.size / 2));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    } catch (const DecoderError& error) {
        // A DecoderError raised by a handler ends the worker and is reported as a failure.
        relay_->post([this, message = QString::fromStdString(error.what())] {
            notifyEnded(false, message);
        });
    }
}

void Capture::notifyEnded(bool endOfInput, const QString& message) {
    // At most one report is made, and none once an end was requested.
    if (std::exchange(notified_, true) || ending()) return;
    if (auto ended = handlers_.ended) ended(endOfInput, message);
}

}  // namespace speech
