/*
 * Builds and runs a separate playback pipeline that carries the desk's monitor mix to one output
 * device: a fan-out source, conversion and resampling, then the device's sink. open hooks the bus
 * so errors reach onFailure on the UI thread, and starts the pipeline on a worker thread. close
 * tears it down off the UI thread; the destructor does the same synchronously for any pipeline
 * still held.
 */
#include "plugins/webrtc_gst/monitor_output.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/audio_sources.h"

namespace gstmedia {

QCoro::Task<std::unique_ptr<MonitorOutput>> MonitorOutput::open(
    MediaConfig config, QString deviceId, std::function<void(QString)> onFailure) {
    GstElement* sink = co_await createAudioSink(config, deviceId);
    std::unique_ptr<MonitorOutput> output(new MonitorOutput);
    output->pipeline_ = gst_pipeline_new("monitor");
    output->source_ = makeFanoutSource("monitor-in");
    GstElement* convert = makeElement("audioconvert");
    GstElement* resample = makeElement("audioresample");
    gst_bin_add_many(GST_BIN(output->pipeline_), output->source_, convert, resample, sink, nullptr);
    // On this throw the half-built output is destroyed, and its destructor stops and releases the
    // pipeline together with every element added to it.
    if (!gst_element_link_many(output->source_, convert, resample, sink, nullptr))
        throw engine::PlatformException("output", "That output cannot play the studio's sound.");

    output->relay_ = UiRelay::create();
    relayBusMessages(output->pipeline_, output->relay_,
                     [onFailure = std::move(onFailure)](GstMessage* message) {
                         if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                             onFailure(errorText(message));
                     });
    GstElement* pipeline = output->pipeline_;
    bool started = false;
    // started is captured by reference and read only after the worker finishes, because the
    // co_await suspends open until then.
    co_await engine::workers::run([pipeline, &started] {
        started = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    });
    if (!started) {
        // close takes ownership and clears pipeline_, so the object it destroys never stops the
        // pipeline a second time.
        co_await close(std::move(output));
        throw engine::PlatformException("output", "That output could not be opened.");
    }
    co_return output;
}

MonitorOutput::~MonitorOutput() {
    if (relay_) relay_->close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

QCoro::Task<> MonitorOutput::close(std::unique_ptr<MonitorOutput> output) {
    if (!output) co_return;
    output->relay_->close();
    // Clearing pipeline_ before the object dies leaves the destructor nothing to stop or release
    // on the UI thread.
    GstElement* pipeline = std::exchange(output->pipeline_, nullptr);
    co_await engine::workers::run([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

}  // namespace gstmedia
