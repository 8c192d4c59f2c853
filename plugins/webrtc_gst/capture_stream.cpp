#include "plugins/webrtc_gst/capture_stream.h"

#include "engine/platform_exception.h"
#include "plugins/webrtc_gst/audio_sources.h"

#include <QUuid>

namespace gstmedia {

namespace {
constexpr std::chrono::seconds kStartLimit{5};
constexpr guint64 kLevelInterval = 50 * GST_MSECOND;
}  // namespace

QCoro::Task<std::shared_ptr<CaptureTrack>> CaptureTrack::start(MediaConfig config, QString deviceId) {
    GstElement* source = co_await createAudioSource(config, deviceId);
    std::shared_ptr<CaptureTrack> track(new CaptureTrack);
    track->id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    track->deviceId_ = deviceId.isEmpty() ? QStringLiteral("default") : deviceId;
    track->pipeline_ = gst_pipeline_new("capture");
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* caps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* level = gst_element_factory_make("level", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    GstCaps* captureCaps = gst_caps_from_string(kCaptureCaps);
    g_object_set(caps, "caps", captureCaps, nullptr);
    gst_caps_unref(captureCaps);
    g_object_set(level, "interval", kLevelInterval, "post-messages", TRUE, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(track->pipeline_), source, convert, resample, caps, level, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, caps, level, sink, nullptr))
        throw engine::PlatformException("capture", "The microphone cannot deliver stereo 48 kHz audio.");

    track->relay_ = UiRelay::create();
    std::weak_ptr<CaptureTrack> weak = track;
    relayBusMessages(track->pipeline_, track->relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
    if (gst_element_set_state(track->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        co_await track->stop();
        throw engine::PlatformException("capture", "The microphone could not be opened.");
    }
    failAfter(track->started_, kStartLimit,
              engine::PlatformException("capture", "The microphone did not start in time."));
    std::exception_ptr failure;
    try {
        co_await track->started_;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await track->stop();
        std::rethrow_exception(failure);
    }
    co_return track;
}

CaptureTrack::~CaptureTrack() {
    if (relay_) relay_->close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

void CaptureTrack::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
            GstState state;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            if (state == GST_STATE_PLAYING) started_.resolve();
        }
        break;
    case GST_MESSAGE_ERROR:
        started_.fail(std::make_exception_ptr(
            engine::PlatformException("capture", "The microphone failed: " + errorText(message).toStdString())));
        break;
    default:
        if (auto peak = peakOfLevelMessage(message); peak && levelListener_) levelListener_(*peak);
    }
}

QCoro::Task<> CaptureTrack::stop() {
    if (!pipeline_) co_return;
    relay_->close();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    co_await offUiThread([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

CaptureStream::CaptureStream(std::shared_ptr<CaptureTrack> track)
    : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)), track_(std::move(track)) {}

}  // namespace gstmedia
