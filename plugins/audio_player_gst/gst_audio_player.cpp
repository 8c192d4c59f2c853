/*
 * Plays one local audio file per load through a GStreamer playbin whose audio sink is a bin built
 * here: a named volume and level meter, then either a device sink or an appsink that hands stereo
 * float frames to the desk's playlist or headphones feed. The first load builds the pipeline.
 * Loading, state changes and teardown block on a worker thread while the caller awaits. Bus
 * messages come back through a UiRelay to onBusMessage, which resolves the preroll completion that
 * load waits on and reports duration, end, errors and level peaks. After release, load, seek,
 * play, pause and setVolume throw.
 */
#include "plugins/audio_player_gst/gst_audio_player.h"

#include "engine/callback.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/gst_support.h"

#include <gst/app/gstappsink.h>

#include <QFileInfo>
#include <QUrl>

namespace gstmedia {

namespace {

// Longest wait for preroll once the file is opened; past it, load fails with "did not open in
// time".
constexpr std::chrono::seconds kLoadLimit{10};
// Meter reporting period of 50 ms, so about twenty peak messages a second reach the level
// listener.
constexpr guint64 kLevelInterval = 50 * GST_MSECOND;
constexpr guint kPlayAudioOnly = 0x2;

// Every error the player raises goes through here with a short code ("released", "notLoaded",
// "load", "seek", "play", "pause") that the owner can tell apart.
engine::PlatformException failure(const char* code, const std::string& message) {
    return engine::PlatformException(code, message);
}

}  // namespace

std::shared_ptr<engine::AudioPlayer> GstAudioPlayerFactory::createPlayer() {
    return std::make_shared<GstAudioPlayer>(config_, mix_, DeskRoute::Playlist);
}

std::shared_ptr<engine::AudioPlayer> GstAudioPlayerFactory::createHeadphonesPlayer() {
    return std::make_shared<GstAudioPlayer>(config_, mix_, DeskRoute::Headphones);
}

// After release, playbin_ is already null and only the relay is closed here; otherwise the
// pipeline is stopped on the calling thread.
GstAudioPlayer::~GstAudioPlayer() {
    if (relay_) relay_->close();
    if (playbin_) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }
}

// Runs once, from the first load. shared_from_this below needs the player to be owned by a
// shared_ptr, as the factory makes it.
void GstAudioPlayer::build() {
    ensureGstInitialised();
    playbin_ = makeElement("playbin");
    // mix_ may be empty (the factory's default) or may yield null when there is no desk; either
    // way the sound goes to a device sink.
    auto mix = mix_ ? mix_() : nullptr;
    // With a desk the sound goes into it, in real time.
    const QString output =
        mix ? QStringLiteral("%1 ! appsink name=feed sync=true").arg(QLatin1String(kMixCaps))
            : (config_.audioSink.isEmpty() ? QStringLiteral("autoaudiosink") : config_.audioSink);
    // With a desk the tail is "<kMixCaps> ! appsink name=feed sync=true"; without one it is the
    // configured sink or autoaudiosink. The names gain, meter and feed are looked up below.
    GstElement* sink = parseBin(
        QStringLiteral("volume name=gain ! level name=meter ! audioconvert ! audioresample ! ") + output,
        "The audio output cannot be opened");
    if (mix) {
        // The appsink's callbacks are installed before the bin is handed to playbin, so no sample
        // flows before the feed is attached.
        feed_ = route_ == DeskRoute::Headphones ? mix->openHeadphonesFeed() : mix->openPlaylistFeed();
        feedDesk(sink, feed_);
    }
    volume_ = gst_bin_get_by_name(GST_BIN(sink), "gain");
    gst_object_unref(volume_);  // the bin keeps it alive as long as the player
    GstPtr<GstElement> meter(gst_bin_get_by_name(GST_BIN(sink), "meter"));
    // post-messages makes the meter post an element message each interval; the default branch of
    // onBusMessage turns these into peaks.
    g_object_set(meter.get(), "interval", kLevelInterval, "post-messages", TRUE, nullptr);
    g_object_set(playbin_, "audio-sink", sink, "flags", kPlayAudioOnly, nullptr);
    relay_ = UiRelay::create();
    // Weak, so queued bus messages never keep the player alive; once it is gone they are ignored.
    std::weak_ptr<GstAudioPlayer> weak = shared_from_this();
    relayBusMessages(playbin_, relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
}

void GstAudioPlayer::feedDesk(GstElement* sink, std::shared_ptr<engine::MixFeed> feed) {
    GstPtr<GstElement> appsink(gst_bin_get_by_name(GST_BIN(sink), "feed"));
    GstAppSinkCallbacks callbacks{};
    // Runs on the pipeline's streaming thread, not the UI thread; a null sample is skipped.
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            auto& feed = *static_cast<std::shared_ptr<engine::MixFeed>*>(data);
            // Frames of interleaved stereo floats: 3840 mapped bytes / (2 × 4) gives 480 frames.
            feed->push(reinterpret_cast<const float*>(map.data), map.size / (2 * sizeof(float)));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The sink holds the feed: it closes once the player's pipeline is gone.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink.get()), &callbacks,
                               new std::shared_ptr<engine::MixFeed>(std::move(feed)), [](gpointer data) {
                                   delete static_cast<std::shared_ptr<engine::MixFeed>*>(data);
                               });
}

void GstAudioPlayer::ensureLoaded() const {
    // The released check comes first; Idle and Loading are refused, so seek, play and pause need a
    // load that reached Ready.
    if (released_) throw failure("released", "The player was released.");
    if (!playbin_ || state_ == ProcessingState::Idle || state_ == ProcessingState::Loading)
        throw failure("notLoaded", "No file is loaded.");
}

void GstAudioPlayer::setState(ProcessingState state) {
    if (state == state_) return;
    state_ = state;
    engine::callCopy(stateCallback_, state);
}

void GstAudioPlayer::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // The PAUSED change that load started has prerolled; this wakes load's wait.
        prerolled_.resolve();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        // Some MP3 files tell their length only once the parser has seen enough frames.
        if (auto duration = queryDuration(); duration && duration != duration_ && state_ != ProcessingState::Loading) {
            duration_ = duration;
            engine::callCopy(durationCallback_, *duration);
        }
        break;
    case GST_MESSAGE_EOS:
        setFeedPlaying(false);
        setState(ProcessingState::Completed);
        break;
    case GST_MESSAGE_ERROR:
        // An error before preroll fails load's wait, so load throws it as a "load" failure and the
        // failure callback is not called.
        if (!prerolled_.done()) {
            prerolled_.fail(std::make_exception_ptr(failure("load", errorText(message).toStdString())));
        } else {
            // After loading, playback stopped by itself: the owner must hear of it.
            const QString reason = errorText(message);
            setFeedPlaying(false);
            changeState(GST_STATE_READY);
            // Idle makes ensureLoaded refuse seek, play and pause until the next successful load.
            setState(ProcessingState::Idle);
            engine::callCopy(failureCallback_, reason);
        }
        break;
    default:
        // Any other message is offered to peakOfLevelMessage; the listener hears only when it
        // yields a peak.
        if (auto peak = peakOfLevelMessage(message)) engine::callCopy(levelListener_, *peak);
    }
}

std::chrono::milliseconds GstAudioPlayer::position() const {
    gint64 position = 0;
    // Zero when there is no pipeline, the query fails or the value is negative. For example,
    // 1,500,000,000 ns gives 1500 ms.
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) || position < 0) return {};
    return std::chrono::milliseconds(position / GST_MSECOND);
}

std::optional<std::chrono::milliseconds> GstAudioPlayer::queryDuration() const {
    gint64 duration = -1;
    if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) || duration < 0) return std::nullopt;
    return std::chrono::milliseconds(duration / GST_MSECOND);
}

// Each await is followed by a released check, because release may run while the worker or the
// preroll wait is pending; self keeps the player alive across the waits.
QCoro::Task<std::optional<std::chrono::milliseconds>> GstAudioPlayer::load(QString path) {
    if (released_) throw failure("released", "The player was released.");
    if (!QFileInfo(path).isFile()) throw failure("load", "No audio file at " + path.toStdString());
    if (!playbin_) build();
    auto self = shared_from_this();
    setState(ProcessingState::Loading);
    // A fresh completion, so one that an earlier load resolved or failed cannot end this wait.
    prerolled_ = {};
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    // The worker gets its own reference, so if release nulls playbin_ meanwhile, the element stays
    // valid until the worker unrefs it.
    GstElement* playbin = GST_ELEMENT(gst_object_ref(playbin_));
    bool opened = false;
    // Named, not built inside the co_await: GCC 12 destroys a lambda's copied
    // captures there twice.
    auto opening = engine::workers::run([playbin, uri, &opened] {
        // Dropping to READY first lets a playbin that already played a file take a new uri.
        gst_element_set_state(playbin, GST_STATE_READY);
        g_object_set(playbin, "uri", uri.constData(), nullptr);
        // Only an outright failure counts here; an asynchronous change finishes with ASYNC_DONE,
        // which prerolled_ waits for.
        opened = gst_element_set_state(playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
        gst_object_unref(playbin);
    });
    co_await std::move(opening);
    if (released_) throw failure("released", "The player was released.");
    if (!opened) throw failure("load", "That audio file cannot be opened.");
    failAfter(prerolled_, kLoadLimit, failure("load", "That audio file did not open in time."));
    co_await prerolled_;
    if (released_) throw failure("released", "The player was released.");
    duration_ = queryDuration();
    setState(ProcessingState::Ready);
    co_return duration_;
}

QCoro::Task<> GstAudioPlayer::seek(std::chrono::milliseconds position) {
    ensureLoaded();
    // 2500 ms becomes 2,500,000,000 ns; the flush and accurate flags make the seek land on that
    // exact time.
    if (!gst_element_seek_simple(playbin_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(position.count()) * GST_MSECOND))
        throw failure("seek", "The player could not seek.");
    // A seek makes the track Ready again, so a Completed track can play from the new place.
    setState(ProcessingState::Ready);
    co_return;
}

QCoro::Task<bool> GstAudioPlayer::changeState(GstState state) {
    GstElement* playbin = GST_ELEMENT(gst_object_ref(playbin_));
    bool changed = false;
    co_await engine::workers::run([playbin, state, &changed] {
        changed = gst_element_set_state(playbin, state) != GST_STATE_CHANGE_FAILURE;
        gst_object_unref(playbin);
    });
    co_return changed;
}

void GstAudioPlayer::setFeedPlaying(bool playing) {
    if (feed_) feed_->setPlaying(playing);
}

QCoro::Task<> GstAudioPlayer::play() {
    ensureLoaded();
    auto self = shared_from_this();
    // The desk is told first, so the headphones hear the track's first sound.
    setFeedPlaying(true);
    // On failure the desk is told to stop again, undoing the step above.
    if (!co_await changeState(GST_STATE_PLAYING)) {
        setFeedPlaying(false);
        throw failure("play", "The audio output cannot play.");
    }
}

QCoro::Task<> GstAudioPlayer::pause() {
    ensureLoaded();
    auto self = shared_from_this();
    if (!co_await changeState(GST_STATE_PAUSED)) throw failure("pause", "The player could not pause.");
    // The desk stops only after the pipeline has paused, so after a failed pause it keeps playing
    // along.
    setFeedPlaying(false);
}

QCoro::Task<> GstAudioPlayer::setVolume(double volume) {
    if (released_) throw failure("released", "The player was released.");
    // Clamped to 0..1, so 1.5 becomes 1.0. Before the first load there is no volume element, and
    // nothing changes.
    if (volume_) g_object_set(volume_, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
    co_return;
}

QCoro::Task<> GstAudioPlayer::release() {
    // A second call returns at once. The callbacks are cleared first, so nothing reaches the owner
    // once release starts.
    if (released_) co_return;
    released_ = true;
    stateCallback_ = {};
    durationCallback_ = {};
    levelListener_ = {};
    failureCallback_ = {};
    if (relay_) relay_->close();
    // A load that is waiting for preroll wakes with a "released" failure.
    prerolled_.fail(std::make_exception_ptr(failure("released", "The player was released.")));
    // playbin_ is nulled before the await, so the destructor and any later call see no pipeline.
    GstElement* playbin = std::exchange(playbin_, nullptr);
    volume_ = nullptr;
    setFeedPlaying(false);
    feed_.reset();
    if (playbin) {
        co_await engine::workers::run([playbin] {
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
        });
    }
}

}  // namespace gstmedia
