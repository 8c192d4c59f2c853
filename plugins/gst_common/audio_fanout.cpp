/*
 * Fans audio from one pipeline's appsink out to appsrc elements in other pipelines and to
 * in-process taps. attach installs the appsink callback, which calls push on the feeding
 * pipeline's streaming thread. add, remove and tap may run on other threads, so the target and tap
 * lists share one mutex. makeFanoutSource and makeFanoutSink set up both ends for kMixCaps.
 */
#include "plugins/gst_common/audio_fanout.h"

#include "plugins/gst_common/gst_support.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>

namespace gstmedia {

namespace {
// Queue limit of each fanout appsrc: at most 100 ms waits before older buffers are dropped.
constexpr GstClockTime kMaxQueued = 100 * GST_MSECOND;
}  // namespace

std::shared_ptr<AudioFanout> AudioFanout::attach(GstElement* appsink) {
    auto fanout = std::make_shared<AudioFanout>();
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        // The shared_ptr copy that the appsink owns keeps the fanout alive while the pipeline
        // runs.
        static_cast<std::shared_ptr<AudioFanout>*>(data)->get()->push(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks,
                               new std::shared_ptr<AudioFanout>(fanout), [](gpointer data) {
                                   delete static_cast<std::shared_ptr<AudioFanout>*>(data);
                               });
    return fanout;
}

void AudioFanout::add(GstElement* appsrc) {
    std::lock_guard lock(mutex_);
    // Adding the same appsrc twice gives two entries, each holding a reference; remove drops one
    // entry per call.
    targets_.push_back(GST_ELEMENT(gst_object_ref(appsrc)));
}

void AudioFanout::remove(GstElement* appsrc) {
    std::lock_guard lock(mutex_);
    auto at = std::find(targets_.begin(), targets_.end(), appsrc);
    if (at == targets_.end()) return;
    gst_object_unref(*at);
    targets_.erase(at);
}

std::shared_ptr<void> AudioFanout::tap(std::function<void(const float*, std::size_t)> take) {
    auto callback = std::make_shared<std::function<void(const float*, std::size_t)>>(std::move(take));
    {
        std::lock_guard lock(mutex_);
        taps_.push_back(callback);
    }
    std::weak_ptr<AudioFanout> weak = weak_from_this();
    // The handle aliases the callback. When the handle goes, the deleter removes the callback if
    // the fanout still exists and otherwise does nothing.
    return std::shared_ptr<void>(callback.get(), [weak, callback](void*) {
        if (auto fanout = weak.lock()) {
            std::lock_guard lock(fanout->mutex_);
            std::erase(fanout->taps_, callback);
        }
    });
}

void AudioFanout::push(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer) return;
    // The lock is held through the taps and the pushes, so add, remove and dropping a tap handle
    // wait for the current buffer.
    std::lock_guard lock(mutex_);
    if (!taps_.empty()) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // kMixCaps: interleaved stereo floats.
            for (const auto& take : taps_)
                (*take)(reinterpret_cast<const float*>(map.data), map.size / (2 * sizeof(float)));
            gst_buffer_unmap(buffer, &map);
        }
    }
    for (GstElement* target : targets_) {
        // Each pipeline stamps its own copy with its own clock.
        GstBuffer* copy = gst_buffer_copy(buffer);
        // Cleared so that the target appsrc's do-timestamp stamps the buffer as it arrives.
        GST_BUFFER_PTS(copy) = GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        // push_buffer takes over the copy's reference.
        gst_app_src_push_buffer(GST_APP_SRC(target), copy);
    }
}

GstElement* makeFanoutSource(const char* name) {
    GstElement* source = makeElement("appsrc", name);
    GstCaps* caps = gst_caps_from_string(kMixCaps);
    g_object_set(source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp",
                 TRUE, "max-time", kMaxQueued, "leaky-type", 2 /* downstream */, nullptr);
    gst_caps_unref(caps);
    return source;
}

GstElement* makeFanoutSink(const char* name) {
    GstElement* sink = makeElement("appsink", name);
    GstCaps* caps = gst_caps_from_string(kMixCaps);
    // Not synchronised and never holding up preroll; at most four buffers wait, and older ones are
    // dropped.
    g_object_set(sink, "caps", caps, "sync", FALSE, "async", FALSE, "max-buffers", 4, "drop", TRUE,
                 nullptr);
    gst_caps_unref(caps);
    return sink;
}

}  // namespace gstmedia
