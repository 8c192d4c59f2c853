#include "plugins/webrtc_gst/studio_graph.h"

#include "engine/callback.h"
#include "engine/platform_exception.h"
#include "plugins/webrtc_gst/audio_sources.h"
#include "plugins/webrtc_gst/loudness.h"
#include "plugins/webrtc_gst/monitor_output.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

#include <QUuid>
#include <algorithm>

namespace gstmedia {

namespace {

using namespace std::chrono_literals;

constexpr guint64 kMeterInterval = 50 * GST_MSECOND;
constexpr std::chrono::seconds kCaptureStartLimit{5};
// Room for a capture that joins a running bus: a live source hands over
// about one 10–20 ms period at a time.
constexpr guint64 kMicBusLatency = 30 * GST_MSECOND;
// Player feeds arrive in the decoder's chunks, paced by the player's clock.
constexpr guint64 kFeedLatency = 40 * GST_MSECOND;
constexpr guint64 kPlaylistBusLatency = 60 * GST_MSECOND;
// Between a tee and its strips: enough to ride out scheduling, never a backlog.
constexpr guint64 kStripQueue = 100 * GST_MSECOND;
// Loudness is reported ten times a second.
constexpr std::size_t kLoudnessFrames = 4800;
constexpr const char* kLoudnessMessage = "veltrane-loudness";
// Marks a branch the desk is taking out.
constexpr const char* kRetired = "veltrane-retired";

GstElement* capsFilter() {
    GstElement* filter = makeElement("capsfilter");
    GstCaps* caps = gst_caps_from_string(kMixCaps);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return filter;
}

GstElement* volume(double level) {
    GstElement* element = makeElement("volume");
    g_object_set(element, "volume", level, nullptr);
    return element;
}

GstElement* meter(const QString& name) {
    GstElement* element = makeElement("level", name.toUtf8().constData());
    g_object_set(element, "interval", kMeterInterval, "post-messages", TRUE, nullptr);
    return element;
}

GstElement* stripQueue() {
    GstElement* queue = makeElement("queue");
    g_object_set(queue, "max-size-time", kStripQueue, "max-size-buffers", 0, "max-size-bytes", 0,
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
    return queue;
}

// A silent live source keeps a bus running while nothing is plugged in.
GstElement* silence() {
    GstElement* bed = makeElement("audiotestsrc");
    g_object_set(bed, "is-live", TRUE, "samplesperbuffer", 480, nullptr);
    gst_util_set_object_arg(G_OBJECT(bed), "wave", "silence");
    return bed;
}

void link(GstElement* from, GstElement* to) {
    if (!gst_element_link(from, to))
        throw engine::PlatformException("unavailable", std::string("The studio's mixer cannot link ") +
                                                           GST_ELEMENT_NAME(from) + " to " +
                                                           GST_ELEMENT_NAME(to) + ".");
}

void setVolume(GstElement* element, double value) {
    if (element) g_object_set(element, "volume", std::clamp(value, 0.0, 10.0), nullptr);
}

// Bus, tee and the programme's probes run on GStreamer threads; what they
// share with the UI thread is atomic or posted.
struct ProgrammeProbe {
    const std::atomic<bool>* mono;
    LoudnessMeter loudness;
    std::size_t pending = 0;
};

GstPadProbeReturn onProgrammeBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* probe = static_cast<ProgrammeProbe*>(data);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    const bool mono = probe->mono->load(std::memory_order_relaxed);
    if (mono) {
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, mono ? GST_MAP_READWRITE : GST_MAP_READ)) return GST_PAD_PROBE_OK;
    auto* samples = reinterpret_cast<float*>(map.data);
    const std::size_t frames = map.size / (2 * sizeof(float));
    if (mono) {
        // Both sides carry the sum, halved so that a full-scale side stays in range.
        for (std::size_t i = 0; i < frames; ++i) samples[2 * i] = samples[2 * i + 1] =
            0.5f * (samples[2 * i] + samples[2 * i + 1]);
    }
    probe->loudness.add(samples, frames);
    gst_buffer_unmap(buffer, &map);
    probe->pending += frames;
    if (probe->pending >= kLoudnessFrames) {
        probe->pending = 0;
        GstStructure* report = gst_structure_new_empty(kLoudnessMessage);
        if (auto m = probe->loudness.momentary()) gst_structure_set(report, "momentary", G_TYPE_DOUBLE, *m, nullptr);
        if (auto s = probe->loudness.shortTerm()) gst_structure_set(report, "short-term", G_TYPE_DOUBLE, *s, nullptr);
        GstElement* element = GST_ELEMENT(gst_pad_get_parent(pad));
        gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), report));
        gst_object_unref(element);
    }
    return GST_PAD_PROBE_OK;
}

std::optional<double> optionalDouble(const GstStructure* structure, const char* field) {
    double value = 0;
    if (!gst_structure_get_double(structure, field, &value)) return std::nullopt;
    return value;
}

class Feed : public engine::PlaylistFeed {
public:
    Feed(GstElement* source, GstElement* bin, std::function<void(GstElement*)> close)
        : source_(GST_ELEMENT(gst_object_ref(source))), bin_(bin), close_(std::move(close)) {}
    ~Feed() override {
        close_(bin_);
        gst_object_unref(source_);
    }
    void push(const float* frames, std::size_t count) override {
        gst_app_src_push_buffer(GST_APP_SRC(source_),
                                gst_buffer_new_memdup(frames, count * 2 * sizeof(float)));
    }

private:
    GstElement* source_;
    GstElement* bin_;
    std::function<void(GstElement*)> close_;
};

}  // namespace

std::shared_ptr<StudioGraph> StudioGraph::create(MediaConfig config) {
    std::shared_ptr<StudioGraph> graph(new StudioGraph(std::move(config)));
    graph->build();
    // The default output opens in the background; a failure is reported
    // like any later loss of the output, and the desk runs on without it.
    [](std::shared_ptr<StudioGraph> graph) -> QCoro::Task<> {
        try {
            co_await graph->setMonitorOutput(QStringLiteral("default"));
        } catch (const engine::PlatformException& e) {
            graph->fail(QStringLiteral("The headphones output could not be opened: %1")
                            .arg(QString::fromStdString(e.message().value_or(e.code()))));
        }
    }(graph);
    return graph;
}

StudioGraph::StudioGraph(MediaConfig config) : config_(std::move(config)) {}

StudioGraph::~StudioGraph() {
    if (relay_) relay_->close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

void StudioGraph::build() {
    ensureGstInitialised();
    pipeline_ = gst_pipeline_new("studio");
    GstBin* bin = GST_BIN(pipeline_);
    auto add = [bin](GstElement* element) {
        gst_bin_add(bin, element);
        return element;
    };
    auto mixer = [&](const char* name, guint64 latency) {
        GstElement* element = add(makeElement("audiomixer", name));
        g_object_set(element, "min-upstream-latency", latency, nullptr);
        return element;
    };
    micBus_ = mixer("mic-bus", kMicBusLatency);
    playlistBus_ = mixer("playlist-bus", kPlaylistBusLatency);
    programmeMix_ = mixer("programme-mix", 0);
    monitorMix_ = mixer("monitor-mix", 0);
    for (GstElement* bus : {micBus_, playlistBus_}) {
        GstElement* bed = add(silence());
        GstElement* caps = add(capsFilter());
        link(bed, caps);
        link(caps, bus);
    }
    mic_ = buildStrip("mic", micBus_);
    playlist_ = buildStrip("playlist", playlistBus_);
    setVolume(playlist_.send, 0.0);  // local unless the operator opts in

    GstElement* programmeCaps = add(capsFilter());
    master_ = add(volume(1.0));
    GstElement* masterMeter = add(meter(QStringLiteral("master-meter")));
    GstElement* programmeOut = add(makeFanoutSink("programme-out"));
    link(programmeMix_, programmeCaps);
    link(programmeCaps, master_);
    link(master_, masterMeter);
    link(masterMeter, programmeOut);
    programmeFanout_ = AudioFanout::attach(programmeOut);
    GstPad* masterOut = gst_element_get_static_pad(master_, "src");
    gst_pad_add_probe(masterOut, GST_PAD_PROBE_TYPE_BUFFER, onProgrammeBuffer,
                      new ProgrammeProbe{&mono_, {}, 0},
                      [](gpointer data) { delete static_cast<ProgrammeProbe*>(data); });
    gst_object_unref(masterOut);

    GstElement* monitorCaps = add(capsFilter());
    GstElement* monitorOut = add(makeFanoutSink("monitor-out"));
    link(monitorMix_, monitorCaps);
    link(monitorCaps, monitorOut);
    monitorFanout_ = AudioFanout::attach(monitorOut);

    relay_ = UiRelay::create();
    std::weak_ptr<StudioGraph> weak = weak_from_this();
    relayBusMessages(pipeline_, relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
    // Nothing here waits on a device: the sources are silent beds.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw engine::PlatformException("unavailable", "The studio's mixer could not start.");
}

StudioGraph::Strip StudioGraph::buildStrip(const char* name, GstElement* bus) {
    GstBin* bin = GST_BIN(pipeline_);
    Strip strip;
    GstElement* caps = capsFilter();
    GstElement* tee = makeElement("tee");
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    GstElement* cueQueue = stripQueue();
    strip.cue = volume(0.0);
    GstElement* mainQueue = stripQueue();
    strip.fader = volume(1.0);
    GstElement* level = meter(QStringLiteral("%1-meter").arg(QLatin1String(name)));
    strip.send = volume(1.0);
    gst_bin_add_many(bin, caps, tee, cueQueue, strip.cue, mainQueue, strip.fader, level, strip.send,
                     nullptr);
    link(bus, caps);
    link(caps, tee);
    link(tee, cueQueue);
    link(cueQueue, strip.cue);
    link(strip.cue, monitorMix_);
    link(tee, mainQueue);
    link(mainQueue, strip.fader);
    link(strip.fader, level);
    link(level, strip.send);
    link(strip.send, programmeMix_);
    return strip;
}

void StudioGraph::setMicTrack(std::shared_ptr<engine::MediaStreamTrack> track) {
    auto capture = std::dynamic_pointer_cast<CaptureTrack>(track);
    selected_ = capture;
    for (const auto& weak : captures_)
        if (auto other = weak.lock()) setVolume(other->gate_, other == capture ? 1.0 : 0.0);
}

void StudioGraph::setMic(engine::StripControls controls) {
    setVolume(mic_.cue, controls.monitor);
    setVolume(mic_.fader, controls.gain);
    setVolume(mic_.send, controls.muted ? 0.0 : 1.0);
}

void StudioGraph::setPlaylist(engine::StripControls controls, bool toProgramme) {
    setVolume(playlist_.cue, controls.monitor);
    setVolume(playlist_.fader, controls.gain);
    setVolume(playlist_.send, controls.muted || !toProgramme ? 0.0 : 1.0);
}

void StudioGraph::setMaster(double gain, engine::ProgrammeLayout layout) {
    setVolume(master_, gain);
    mono_ = layout == engine::ProgrammeLayout::Mono;
}

QCoro::Task<> StudioGraph::setMonitorOutput(QString deviceId) {
    auto self = shared_from_this();
    const int generation = ++monitorGeneration_;
    std::weak_ptr<StudioGraph> weak = self;
    // Named, not built inside the co_await: GCC 12 destroys a lambda's copied
    // captures there twice.
    auto opening = MonitorOutput::open(config_, deviceId, [weak, generation](QString reason) {
        auto graph = weak.lock();
        if (!graph || graph->monitorGeneration_ != generation || !graph->monitor_) return;
        graph->monitorFanout_->remove(graph->monitor_->source());
        MonitorOutput::close(std::move(graph->monitor_));
        graph->fail(QStringLiteral("The headphones output stopped: %1. Choose an output in HEADPHONES.")
                        .arg(reason));
    });
    auto output = co_await std::move(opening);
    if (generation != monitorGeneration_) {  // a later choice came first
        co_await MonitorOutput::close(std::move(output));
        co_return;
    }
    monitorFanout_->add(output->source());
    if (auto old = std::exchange(monitor_, std::move(output))) {
        monitorFanout_->remove(old->source());
        co_await MonitorOutput::close(std::move(old));
    }
}

std::shared_ptr<engine::PlaylistFeed> StudioGraph::openPlaylistFeed() {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* source = makeFanoutSource(nullptr);
    // Players hand over whole decoded chunks; the bus waits for them this long.
    g_object_set(source, "min-latency", gint64(kFeedLatency), nullptr);
    gst_bin_add(GST_BIN(bin), source);
    GstPad* out = gst_element_get_static_pad(source, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(out);
    gst_bin_add(GST_BIN(pipeline_), bin);
    link(bin, playlistBus_);
    // The feed's source starts at once: it waits for no device.
    gst_element_sync_state_with_parent(bin);
    // A feed may be let go on a player's streaming thread: the desk takes the
    // branch down on the UI thread.
    std::weak_ptr<StudioGraph> weak = weak_from_this();
    return std::make_shared<Feed>(source, bin, [weak, relay = relay_](GstElement* bin) {
        relay->post([weak, bin] {
            if (auto graph = weak.lock()) graph->closeFeed(bin);
        });
    });
}

void StudioGraph::closeFeed(GstElement* bin) {
    [](std::shared_ptr<StudioGraph> graph, GstElement* bin) -> QCoro::Task<> {
        co_await graph->removeBranch(bin, graph->playlistBus_);
    }(shared_from_this(), bin);
}

std::shared_ptr<engine::MediaStreamTrack> StudioGraph::programme() {
    if (!programme_) programme_ = std::make_shared<ProgrammeTrack>(weak_from_this());
    return programme_;
}

QCoro::Task<std::shared_ptr<CaptureTrack>> StudioGraph::capture(QString deviceId) {
    auto self = shared_from_this();
    GstElement* source = co_await createAudioSource(config_, deviceId);
    std::shared_ptr<CaptureTrack> track(new CaptureTrack);
    track->id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    track->deviceId_ = deviceId.isEmpty() ? QStringLiteral("default") : deviceId;
    track->meter_ = QStringLiteral("capture-%1-meter").arg(nextBranch_++);
    track->graph_ = self;

    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add(GST_BIN(bin), source);
    GstElement* convert = nullptr;
    GstElement* gate = nullptr;
    try {
        convert = makeElement("audioconvert");
        GstElement* resample = makeElement("audioresample");
        GstElement* caps = capsFilter();
        GstElement* level = meter(track->meter_);
        gate = volume(0.0);
        gst_bin_add_many(GST_BIN(bin), convert, resample, caps, level, gate, nullptr);
        if (!gst_element_link_many(source, convert, resample, caps, level, gate, nullptr))
            throw engine::PlatformException("capture", "The microphone cannot deliver stereo 48 kHz audio.");
    } catch (...) {
        gst_object_unref(gst_object_ref_sink(bin));
        throw;
    }
    GstPad* out = gst_element_get_static_pad(gate, "src");
    GstPad* ghost = gst_ghost_pad_new("src", out);
    gst_object_unref(out);
    gst_element_add_pad(bin, ghost);
    track->bin_ = bin;
    track->gate_ = gate;

    // The first buffer out of the branch says the input runs.
    std::weak_ptr<CaptureTrack> weakTrack = track;
    struct Started {
        std::shared_ptr<UiRelay> relay;
        std::weak_ptr<CaptureTrack> track;
    };
    gst_pad_add_probe(
        ghost, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            auto* started = static_cast<Started*>(data);
            started->relay->post([weak = started->track] {
                if (auto track = weak.lock()) track->started_.resolve();
            });
            return GST_PAD_PROBE_REMOVE;
        },
        new Started{relay_, weakTrack}, [](gpointer data) { delete static_cast<Started*>(data); });

    captures_.push_back(track);
    GstElement* pipeline = pipeline_;
    GstElement* micBus = micBus_;
    bool linked = false;
    co_await offUiThread([pipeline, micBus, bin, &linked] {
        gst_bin_add(GST_BIN(pipeline), bin);
        linked = gst_element_link(bin, micBus);
        if (linked) gst_element_sync_state_with_parent(bin);
    });
    std::exception_ptr failure;
    if (!linked)
        failure = std::make_exception_ptr(
            engine::PlatformException("capture", "The microphone cannot be mixed."));
    if (!failure) {
        failAfter(track->started_, kCaptureStartLimit,
                  engine::PlatformException("capture", "The microphone did not start in time."));
        try {
            co_await track->started_;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        co_await stopCapture(track.get());
        std::rethrow_exception(failure);
    }
    co_return track;
}

QCoro::Task<> StudioGraph::stopCapture(CaptureTrack* track) {
    if (track->stopped_) co_return;
    auto self = shared_from_this();
    track->stopped_ = true;
    // Silent at once; taking the branch down waits on the device.
    setVolume(track->gate_, 0.0);
    std::erase_if(captures_, [track](const auto& weak) {
        auto other = weak.lock();
        return !other || other.get() == track;
    });
    if (selected_.lock().get() == track) selected_.reset();
    co_await removeBranch(track->bin_, micBus_);
}

QCoro::Task<> StudioGraph::removeBranch(GstElement* bin, GstElement* mixer) {
    auto self = shared_from_this();
    g_object_set_data(G_OBJECT(bin), kRetired, GINT_TO_POINTER(1));
    GstElement* pipeline = pipeline_;
    co_await offUiThread([pipeline, bin, mixer] {
        gst_element_set_locked_state(bin, TRUE);
        gst_element_set_state(bin, GST_STATE_NULL);
        GstPad* out = gst_element_get_static_pad(bin, "src");
        if (GstPad* peer = gst_pad_get_peer(out)) {
            gst_pad_unlink(out, peer);
            gst_element_release_request_pad(mixer, peer);
            gst_object_unref(peer);
        }
        gst_object_unref(out);
        gst_bin_remove(GST_BIN(pipeline), bin);
    });
}

void StudioGraph::onBusMessage(GstMessage* message) {
    GstObject* source = GST_MESSAGE_SRC(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        const QString reason = errorText(message);
        for (const auto& weak : std::vector(captures_)) {
            auto track = weak.lock();
            if (!track || !gst_object_has_as_ancestor(source, GST_OBJECT(track->bin_))) continue;
            if (!track->started_.done()) {
                track->started_.fail(std::make_exception_ptr(engine::PlatformException(
                    "capture", "The microphone failed: " + reason.toStdString())));
            } else {
                track->end(QStringLiteral("The microphone stopped: %1").arg(reason));
            }
            return;
        }
        if (!fromRetiredBranch(source)) fail(QStringLiteral("The studio's mixer stopped: %1").arg(reason));
        return;
    }
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return;
    const GstStructure* structure = gst_message_get_structure(message);
    if (structure && gst_structure_has_name(structure, kLoudnessMessage)) {
        momentary_ = optionalDouble(structure, "momentary");
        shortTerm_ = optionalDouble(structure, "short-term");
        return;
    }
    if (auto peak = peakOfLevelMessage(message))
        onLevel(QString::fromUtf8(GST_OBJECT_NAME(source)), *peak);
}

bool StudioGraph::fromRetiredBranch(GstObject* source) const {
    if (!gst_object_has_as_ancestor(source, GST_OBJECT(pipeline_))) return true;
    for (GstObject* object = GST_OBJECT(gst_object_ref(source)); object;) {
        const bool retired = g_object_get_data(G_OBJECT(object), kRetired) != nullptr;
        GstObject* parent = retired ? nullptr : gst_object_get_parent(object);
        gst_object_unref(object);
        if (retired) return true;
        object = parent;
    }
    return false;
}

void StudioGraph::onLevel(const QString& meter, double peak) {
    if (meter == QLatin1String("mic-meter")) {
        mic_.level = peak;
    } else if (meter == QLatin1String("playlist-meter")) {
        playlist_.level = peak;
    } else if (meter == QLatin1String("master-meter")) {
        engine::callCopy(levelListener_,
                         engine::MixLevels{peak, mic_.level, playlist_.level, momentary_, shortTerm_});
    } else {
        for (const auto& weak : captures_)
            if (auto track = weak.lock(); track && track->meter_ == meter)
                engine::callCopy(track->levelListener_, peak);
    }
}

void StudioGraph::fail(const QString& sentence) { engine::callCopy(failureListener_, sentence); }

CaptureTrack::~CaptureTrack() {
    // A track let go without stop() still leaves the desk.
    if (auto graph = graph_.lock(); graph && bin_) graph->stopCapture(this);
}

QCoro::Task<> CaptureTrack::stop() {
    if (auto graph = graph_.lock()) co_await graph->stopCapture(this);
}

void CaptureTrack::end(const QString& reason) {
    if (stopped_) return;
    auto callback = endedCallback_;
    if (auto graph = graph_.lock()) graph->stopCapture(this);
    if (callback) callback(reason);
}

std::shared_ptr<void> ProgrammeTrack::feed(GstElement* appsrc) {
    auto graph = graph_.lock();
    if (!graph) return nullptr;
    graph->programmeFanout().add(appsrc);
    gst_object_ref(appsrc);
    std::weak_ptr<StudioGraph> weak = graph;
    return std::shared_ptr<void>(appsrc, [weak](void* element) {
        if (auto graph = weak.lock()) graph->programmeFanout().remove(GST_ELEMENT(element));
        gst_object_unref(element);
    });
}

}  // namespace gstmedia
