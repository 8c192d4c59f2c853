/*
 * Plays one network video through GStreamer's playbin. build() attaches an appsink bin that turns
 * frames into square-pixel RGB32 images, plus a relay that carries bus messages to the UI thread.
 * Pictures travel from the streaming thread through FrameHandoff and the relay into
 * takeFrameFromHandoff, which caches the frame and calls the listeners. initialize() must preroll
 * within twenty seconds before play, pause or seek, which ensureReady enforces. dispose() drops
 * the callbacks, closes the relay, fails a pending open and stops the pipeline on a worker thread.
 */
#include "plugins/video_player_gst/gst_video_player.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>


namespace gstmedia {

namespace {

// Network reels may need a while to buffer their first picture.
constexpr std::chrono::seconds kOpenLimit{20};

// Only builds the exception; callers throw it or wrap it in an exception_ptr.
engine::PlatformException failure(const char* code, const std::string& message) {
    return engine::PlatformException(code, message);
}

// Converted and scaled to square pixels so the image paints as it is.
constexpr const char* kFrameOutput =
    "videoconvert ! videoscale ! "
    "appsink name=frames max-buffers=1 drop=true "
    "caps=video/x-raw,format=BGRx,pixel-aspect-ratio=1/1";

// Returns a null image when the caps or buffer cannot be read; the caller keeps ownership of the
// sample.
QImage imageOfSample(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
    // BGRx bytes are 0xffRRGGBB words on little-endian machines.
    QImage image = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                          GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                       .copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

}  // namespace

// The latest picture, handed from the streaming thread to the UI thread. Only
// one delivery waits in the UI queue at a time; a newer picture replaces an
// older one that was not yet taken.
struct FrameHandoff {
    std::mutex mutex;
    QImage latest;
    // True while a posted delivery waits in the relay, so later offers only replace the picture.
    bool pending = false;
    std::shared_ptr<UiRelay> relay;
    // Weak so a queued delivery neither keeps the player alive nor reaches it once it is gone.
    std::weak_ptr<GstVideoPlayer> player;

    // Example: three pictures arriving before the UI thread runs cause one post, and the UI takes
    // the third.
    void offer(QImage image) {
        std::lock_guard lock(mutex);
        latest = std::move(image);
        if (pending) return;
        pending = true;
        relay->post([weak = player] {
            if (auto player = weak.lock()) player->takeFrameFromHandoff();
        });
    }
    QImage take() {
        std::lock_guard lock(mutex);
        // Cleared under the lock, so the next offer posts again.
        pending = false;
        return std::move(latest);
    }
};

namespace {

// Runs on the streaming thread; `data` is the player's handoff.
GstFlowReturn offerSample(GstSample* sample, gpointer data) {
    // A pull that returned nothing is not an error; streaming continues.
    if (!sample) return GST_FLOW_OK;
    QImage image = imageOfSample(sample);
    // The pull functions hand over a reference, released here once the pixels are copied.
    gst_sample_unref(sample);
    // The callback data is the heap shared_ptr created in build.
    if (!image.isNull()) (*static_cast<std::shared_ptr<FrameHandoff>*>(data))->offer(image);
    // Even a frame that cannot be converted keeps the pipeline flowing.
    return GST_FLOW_OK;
}

}  // namespace

std::shared_ptr<engine::VideoPlayer> GstVideoPlayerFactory::createNetworkPlayer(QUrl url) {
    // Each player gets its own copy of the factory's configuration.
    return std::make_shared<GstVideoPlayer>(std::move(url), config_);
}

GstVideoPlayer::GstVideoPlayer(QUrl url, MediaConfig config)
    : url_(std::move(url)), config_(std::move(config)) {}

GstVideoPlayer::~GstVideoPlayer() {
    // Closing the relay first keeps queued deliveries from running during destruction; after
    // dispose playbin_ is already null.
    if (relay_) relay_->close();
    if (playbin_) {
        // The element is taken to NULL before its last reference is dropped.
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }
}

// Called once, lazily, from initialize; the player must already be owned by a shared_ptr for
// weak_from_this to be set.
void GstVideoPlayer::build() {
    ensureGstInitialised();
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_) throw failure("initialize", "GStreamer's playbin is not installed.");
    GError* error = nullptr;
    // TRUE ghosts the bin's unlinked pads, so playbin can link into the bin's sink pad.
    GstElement* video = gst_parse_bin_from_description(kFrameOutput, TRUE, &error);
    // The audio bin is parsed only when the video one worked; the temporary UTF-8 array lasts
    // until the call returns.
    GstElement* audio =
        video ? gst_parse_bin_from_description(config_.audioSink.isEmpty()
                                                   ? "autoaudiosink"
                                                   : config_.audioSink.toUtf8().constData(),
                                               TRUE, &error)
              : nullptr;
    // Either parse may have set the error; the video bin is released if it exists.
    if (!video || !audio) {
        const std::string message = error ? error->message : "bad output";
        g_clear_error(&error);
        if (video) gst_object_unref(video);
        throw failure("initialize", "The video output cannot be opened: " + message);
    }
    // Looked up by the name given in kFrameOutput.
    frameSink_ = gst_bin_get_by_name(GST_BIN(video), "frames");
    gst_object_unref(frameSink_);  // the bin keeps it alive as long as the player
    g_object_set(playbin_, "video-sink", video, "audio-sink", audio, nullptr);

    // The handoff gets its relay and player before the callbacks are installed, so the first
    // preroll picture can already be delivered.
    relay_ = UiRelay::create();
    handoff_ = std::make_shared<FrameHandoff>();
    handoff_->relay = relay_;
    handoff_->player = weak_from_this();
    GstAppSinkCallbacks callbacks{};
    // The preroll sample is the picture shown while paused, so a frame exists right after opening.
    callbacks.new_preroll = [](GstAppSink* sink, gpointer data) {
        return offerSample(gst_app_sink_pull_preroll(sink), data);
    };
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        return offerSample(gst_app_sink_pull_sample(sink), data);
    };
    // The sink holds its own heap copy of the shared_ptr, keeping the handoff alive while it
    // streams; the destroy function deletes that copy when the callbacks are released.
    gst_app_sink_set_callbacks(GST_APP_SINK(frameSink_), &callbacks,
                               new std::shared_ptr<FrameHandoff>(handoff_), [](gpointer data) {
                                   delete static_cast<std::shared_ptr<FrameHandoff>*>(data);
                               });

    std::weak_ptr<GstVideoPlayer> weak = weak_from_this();
    // The weak pointer drops messages arriving after the player is destroyed.
    relayBusMessages(playbin_, relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
}

// Runs on the UI thread via the relay and does nothing after dispose.
void GstVideoPlayer::takeFrameFromHandoff() {
    if (released_ || !handoff_) return;
    QImage image = handoff_->take();
    if (image.isNull()) return;
    // Example: a first 1280×720 frame with no size known counts as resized, so state listeners
    // learn the size before the frame callback runs.
    const bool resized = !size_ || *size_ != image.size();
    frame_ = std::move(image);
    if (resized) {
        size_ = frame_.size();
        notifyState();
    }
    // The callback is copied first, so one that replaces or clears itself is not destroyed
    // mid-call.
    if (auto callback = frameCallback_) callback();
}

void GstVideoPlayer::notifyState() {
    if (auto callback = stateCallback_) callback();
}

void GstVideoPlayer::ensureReady() const {
    // Disposal is checked first, so a disposed player reports "disposed" even if it never opened.
    if (released_) throw failure("disposed", "The player was disposed.");
    if (!ready_) throw failure("notInitialized", "The video is not open yet.");
}

void GstVideoPlayer::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // Pausing the pipeline in initialize ends with this message, which wakes the awaiting
        // coroutine.
        prerolled_.resolve();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        // Before ready_ is set, initialize reads the duration itself; afterwards listeners are
        // told only of a real change.
        if (auto duration = queryDuration(); ready_ && duration && duration != duration_) {
            duration_ = duration;
            notifyState();
        }
        break;
    case GST_MESSAGE_EOS:
        // With looping on, the end of a playing video starts it again; otherwise playback is
        // marked stopped.
        if (looping_ && playing_) {
            restartFromTop();
        } else {
            playing_ = false;
            notifyState();
        }
        break;
    case GST_MESSAGE_ERROR: {
        const QString text = errorText(message);
        // An error while opening fails initialize instead of becoming a playback error.
        if (!prerolled_.done()) {
            prerolled_.fail(std::make_exception_ptr(failure("initialize", text.toStdString())));
            break;
        }
        playing_ = false;
        // Kept until the next play() clears it.
        playbackError_ = text;
        notifyState();
        break;
    }
    default:
        break;
    }
}

// A fast seek to the nearest key frame at zero; a refused seek falls through to reopening.
void GstVideoPlayer::restartFromTop() {
    // A source that cannot seek (a server without ranges) is opened afresh.
    if (gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0))
        return;
    gst_element_set_state(playbin_, GST_STATE_READY);
    gst_element_set_state(playbin_, GST_STATE_PLAYING);
}

// GStreamer reports nanoseconds: 90,500,000,000 ns becomes 90,500 ms. Unknown or non-positive
// durations, as with live streams, give nothing.
std::optional<std::chrono::milliseconds> GstVideoPlayer::queryDuration() const {
    gint64 duration = -1;
    if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) || duration <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(duration / GST_MSECOND);
}

// Reads the caps on the appsink's input, so a size is known even before any frame has been
// delivered; GstPtr releases the pad and the caps are released by hand.
std::optional<QSize> GstVideoPlayer::negotiatedSize() const {
    GstPtr<GstPad> pad(gst_element_get_static_pad(frameSink_, "sink"));
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad.get()) : nullptr;
    if (!caps) return std::nullopt;
    GstVideoInfo info;
    const bool known = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    if (!known || GST_VIDEO_INFO_WIDTH(&info) <= 0 || GST_VIDEO_INFO_HEIGHT(&info) <= 0)
        return std::nullopt;
    return QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
}

std::chrono::milliseconds GstVideoPlayer::position() const {
    gint64 position = 0;
    // Short-circuits before querying, so this is safe to call after dispose, when playbin_ is
    // null; an unknown position reads as zero.
    if (!ready_ || released_ ||
        !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) || position < 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(position / GST_MSECOND);
}

QCoro::Task<> GstVideoPlayer::initialize() {
    if (released_) throw failure("disposed", "The player was disposed.");
    // Opening again after success does nothing.
    if (ready_) co_return;
    if (!url_.isValid() || url_.isEmpty())
        throw failure("initialize", "No video address was given.");
    if (!playbin_) build();
    // Keeps the player alive until this coroutine finishes, even if the caller drops its reference
    // meanwhile.
    auto self = shared_from_this();
    const QByteArray uri = url_.toEncoded();
    g_object_set(playbin_, "uri", uri.constData(), nullptr);
    // Pausing makes playbin preroll, which ends in ASYNC_DONE or an error on the bus.
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw failure("initialize", "That video cannot be opened.");
    // Fails the wait with a timeout error unless it settles first.
    failAfter(prerolled_, kOpenLimit, failure("initialize", "That video did not open in time."));
    co_await prerolled_;
    // dispose may run while the coroutine is suspended.
    if (released_) throw failure("disposed", "The player was disposed.");
    ready_ = true;
    duration_ = queryDuration();
    // A frame that already arrived during preroll sets the size first.
    if (!size_) size_ = negotiatedSize();
    notifyState();
}

QCoro::Task<> GstVideoPlayer::play() {
    ensureReady();
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw failure("play", "The video cannot play.");
    // A new play clears the previous playback error.
    playbackError_.reset();
    playing_ = true;
    notifyState();
    co_return;
}

QCoro::Task<> GstVideoPlayer::pause() {
    ensureReady();
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw failure("pause", "The video could not pause.");
    playing_ = false;
    notifyState();
    co_return;
}

QCoro::Task<> GstVideoPlayer::seekTo(std::chrono::milliseconds position) {
    ensureReady();
    // Negative positions become zero; milliseconds become nanoseconds, so 1500 ms is 1,500,000,000
    // ns. Unlike the loop restart, this seek is accurate rather than to a key frame.
    const gint64 target = std::max<gint64>(0, position.count()) * GST_MSECOND;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, target))
        throw failure("seek", "The video could not seek.");
    co_return;
}

void GstVideoPlayer::dispose() {
    // Calling it again does nothing.
    if (released_) return;
    released_ = true;
    playing_ = false;
    // Listeners are dropped first so nothing calls out during or after teardown.
    stateCallback_ = {};
    frameCallback_ = {};
    if (relay_) relay_->close();
    // Wakes an initialize that is still waiting, with a "disposed" error.
    prerolled_.fail(std::make_exception_ptr(failure("disposed", "The player was disposed.")));
    // playbin_ is nulled at once so the destructor and other members no longer touch the pipeline.
    if (GstElement* playbin = std::exchange(playbin_, nullptr)) {
        // Stopping a network source can wait on its socket; the UI must not.
        engine::workers::post(
            [playbin] {
                gst_element_set_state(playbin, GST_STATE_NULL);
                gst_object_unref(playbin);
            },
            "Releasing a video");
    }
    // The sink belonged to playbin's bin and holds no reference of its own.
    frameSink_ = nullptr;
}

}  // namespace gstmedia
