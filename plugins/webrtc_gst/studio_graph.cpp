#include "plugins/webrtc_gst/studio_graph.h"

#include "engine/callback.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/audio_sources.h"
#include "plugins/webrtc_gst/loudness.h"
#include "plugins/webrtc_gst/monitor_output.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/base/gstaggregator.h>

#include <QUuid>
#include <algorithm>

namespace gstmedia {

namespace {

using namespace std::chrono_literals;

// Each mix hands on blocks of this length: long enough that the desk's
// threads wake rarely, short enough that a fader or "No Input" reaches
// listeners within a tenth of a second. The headphones hear a capture about
// kMixLatency + kMixPeriod after it was taken, plus the output's own buffer.
constexpr guint64 kMixPeriod = 40 * GST_MSECOND;
// How long a mix waits for its slowest source: a capture hands over one
// 40 ms period at a time, not aligned with the blocks, a player feed whole
// decoded chunks paced by the player's clock.
constexpr guint64 kMixLatency = 80 * GST_MSECOND;
constexpr guint64 kFeedLatency = 40 * GST_MSECOND;
constexpr std::chrono::seconds kCaptureStartLimit{5};
// Levels are reported twenty times a second, loudness ten times, on average:
// the blocks need not divide these evenly.
constexpr std::size_t kLevelFrames = 2400;
constexpr std::size_t kLoudnessFrames = 4800;
constexpr const char* kLevelsMessage = "veltrane-levels";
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

void link(GstElement* from, GstElement* to) {
    if (!gst_element_link(from, to))
        throw engine::PlatformException("unavailable", std::string("The studio's mixer cannot link ") +
                                                           GST_ELEMENT_NAME(from) + " to " +
                                                           GST_ELEMENT_NAME(to) + ".");
}

void setVolume(GstElement* element, double value) {
    if (element) g_object_set(element, "volume", std::clamp(value, 0.0, 10.0), nullptr);
}

// The programme's probe runs on the programme mix's thread; what it shares
// with the UI thread is atomic or posted.
struct ProgrammeProbe {
    const std::atomic<bool>* mono;
    LoudnessMeter loudness;
    PeakMeter peak;
    std::size_t sinceLevels = 0;
    std::size_t sinceLoudness = 0;
    std::optional<double> momentary;
    std::optional<double> shortTerm;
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
    probe->peak.add(samples, 2 * frames);
    gst_buffer_unmap(buffer, &map);
    if ((probe->sinceLoudness += frames) >= kLoudnessFrames) {
        probe->sinceLoudness %= kLoudnessFrames;
        probe->momentary = probe->loudness.momentary();
        probe->shortTerm = probe->loudness.shortTerm();
    }
    // The programme mix runs all the time: its blocks pace every meter of the desk.
    if ((probe->sinceLevels += frames) >= kLevelFrames) {
        probe->sinceLevels %= kLevelFrames;
        GstStructure* report = gst_structure_new(kLevelsMessage, "master", G_TYPE_DOUBLE,
                                                 probe->peak.take(), nullptr);
        if (probe->momentary)
            gst_structure_set(report, "momentary", G_TYPE_DOUBLE, *probe->momentary, nullptr);
        if (probe->shortTerm)
            gst_structure_set(report, "short-term", G_TYPE_DOUBLE, *probe->shortTerm, nullptr);
        GstElement* element = GST_ELEMENT(gst_pad_get_parent(pad));
        gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), report));
        gst_object_unref(element);
    }
    return GST_PAD_PROBE_OK;
}

// Ends a branch in a tee with one ghost pad for each mix.
void addMixOutputs(GstElement* bin, GstElement* last) {
    GstElement* tee = makeElement("tee");
    gst_bin_add(GST_BIN(bin), tee);
    link(last, tee);
    for (const char* name : {"programme", "monitor"}) {
        GstPad* pad = gst_element_request_pad_simple(tee, "src_%u");
        gst_element_add_pad(bin, gst_ghost_pad_new(name, pad));
        gst_object_unref(pad);
    }
}

void setPadVolume(GstPad* pad, double value) {
    if (pad) g_object_set(pad, "volume", std::clamp(value, 0.0, 10.0), nullptr);
}

// Joins a branch to its pad on the monitor mix, or parts them; the branch's
// tee carries on feeding the programme either way.
void linkMonitor(const StudioGraph::Branch& branch, bool linked) {
    GstPad* out = gst_element_get_static_pad(branch.bin, "monitor");
    if (!out) return;
    if (linked) gst_pad_link(out, branch.monitor);
    else gst_pad_unlink(out, branch.monitor);
    gst_object_unref(out);
}

std::optional<double> optionalDouble(const GstStructure* structure, const char* field) {
    double value = 0;
    if (!gst_structure_get_double(structure, field, &value)) return std::nullopt;
    return value;
}

class Feed : public engine::MixFeed {
public:
    Feed(GstElement* source, GstElement* bin, std::shared_ptr<PeakMeter> peak,
         std::function<void(GstElement*)> close, std::function<void(bool)> playing)
        : source_(GST_ELEMENT(gst_object_ref(source))), bin_(bin), peak_(std::move(peak)),
          close_(std::move(close)), playing_(std::move(playing)) {}
    ~Feed() override {
        close_(bin_);
        gst_object_unref(source_);
    }
    void push(const float* frames, std::size_t count) override {
        peak_->add(frames, 2 * count);
        gst_app_src_push_buffer(GST_APP_SRC(source_),
                                gst_buffer_new_memdup(frames, count * 2 * sizeof(float)));
    }
    void setPlaying(bool playing) override { playing_(playing); }

private:
    GstElement* source_;
    GstElement* bin_;
    std::shared_ptr<PeakMeter> peak_;
    std::function<void(GstElement*)> close_;
    std::function<void(bool)> playing_;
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
    // The pipeline leaves the monitor side's state to the desk.
    for (auto element = monitorSide_.rbegin(); element != monitorSide_.rend(); ++element)
        gst_element_set_state(*element, GST_STATE_NULL);
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    for (const Branch& feed : feeds_)
        for (GstPad* pad : {feed.programme, feed.monitor})
            if (pad) gst_object_unref(pad);
}

void StudioGraph::build() {
    ensureGstInitialised();
    pipeline_ = gst_pipeline_new("studio");
    GstBin* bin = GST_BIN(pipeline_);
    auto add = [bin](GstElement* element) {
        gst_bin_add(bin, element);
        return element;
    };
    auto mixer = [&](const char* name) {
        GstElement* element = add(makeElement("audiomixer", name));
        g_object_set(element, "min-upstream-latency", kMixLatency, "output-buffer-duration",
                     kMixPeriod, nullptr);
        return element;
    };
    programmeMix_ = mixer("programme-mix");
    // A live source that never sends keeps the programme live, mixing on the
    // clock, while nothing is plugged in, at no cost: unlike a silent source
    // it runs no thread. (The mixer's own "force-live" of GStreamer 1.22 is
    // lost once the last source is taken out.)
    GstElement* anchor = add(makeElement("appsrc"));
    GstCaps* anchorCaps = gst_caps_from_string(kMixCaps);
    g_object_set(anchor, "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", anchorCaps,
                 "min-latency", gint64(0), "max-latency", G_MAXINT64, nullptr);
    gst_caps_unref(anchorCaps);
    link(anchor, programmeMix_);
    monitorMix_ = mixer("monitor-mix");
    // Each run starts from its first sound, not from where the last one
    // stopped: otherwise a restart would first mix the whole pause.
    g_object_set(monitorMix_, "start-time-selection", GST_AGGREGATOR_START_TIME_SELECTION_FIRST,
                 nullptr);
    GstElement* programmeCaps = add(capsFilter());
    master_ = add(volume(1.0));
    GstElement* programmeOut = add(makeFanoutSink("programme-out"));
    link(programmeMix_, programmeCaps);
    link(programmeCaps, master_);
    link(master_, programmeOut);
    programmeFanout_ = AudioFanout::attach(programmeOut);
    GstPad* masterOut = gst_element_get_static_pad(master_, "src");
    gst_pad_add_probe(masterOut, GST_PAD_PROBE_TYPE_BUFFER, onProgrammeBuffer,
                      new ProgrammeProbe{&mono_, {}, {}, 0, 0, {}, {}},
                      [](gpointer data) { delete static_cast<ProgrammeProbe*>(data); });
    gst_object_unref(masterOut);

    GstElement* monitorCaps = add(capsFilter());
    GstElement* monitorOut = add(makeFanoutSink("monitor-out"));
    link(monitorMix_, monitorCaps);
    link(monitorCaps, monitorOut);
    monitorFanout_ = AudioFanout::attach(monitorOut);
    // Started and stopped by the desk alone, while something is heard.
    monitorSide_ = {monitorOut, monitorCaps, monitorMix_};
    for (GstElement* element : monitorSide_) gst_element_set_locked_state(element, TRUE);

    relay_ = UiRelay::create();
    std::weak_ptr<StudioGraph> weak = weak_from_this();
    relayBusMessages(pipeline_, relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
    // Nothing here waits on a device.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw engine::PlatformException("unavailable", "The studio's mixer could not start.");
}

bool StudioGraph::attach(Branch& branch) {
    branch.monitor = gst_element_request_pad_simple(monitorMix_, "sink_%u");
    setPadVolume(branch.monitor, 0.0);
    if (branch.headphonesOnly) return branch.monitor != nullptr;
    branch.programme = gst_element_request_pad_simple(programmeMix_, "sink_%u");
    setPadVolume(branch.programme, 0.0);
    GstPad* out = gst_element_get_static_pad(branch.bin, "programme");
    const bool linked = out && gst_pad_link(out, branch.programme) == GST_PAD_LINK_OK;
    if (out) gst_object_unref(out);
    return linked;
}

void StudioGraph::applyVolumes() {
    const auto selected = selected_.lock();
    bool monitored = false;
    for (const auto& weak : captures_) {
        auto capture = weak.lock();
        if (!capture) continue;
        const bool heard = capture == selected && !capture->stopped_;
        setPadVolume(capture->branch_.programme, heard && !mic_.muted ? mic_.gain : 0.0);
        setPadVolume(capture->branch_.monitor, heard ? mic_.monitor : 0.0);
        monitored = monitored || (heard && mic_.monitor > 0);
    }
    const bool sent = playlistToProgramme_ && !playlist_.muted;
    for (const Branch& feed : feeds_) {
        const double monitor = feed.headphonesOnly ? 1.0 : playlist_.monitor;
        setPadVolume(feed.programme, sent ? playlist_.gain : 0.0);
        setPadVolume(feed.monitor, monitor);
        monitored = monitored || (feed.playing && monitor > 0);
    }
    runMonitor(monitored);
}

void StudioGraph::runMonitor(bool heard) {
    if (heard == monitorRunning_) return;
    monitorRunning_ = heard;
    std::vector<Branch> branches = feeds_;
    for (const auto& weak : captures_)
        if (auto capture = weak.lock(); capture && capture->branch_.bin)
            branches.push_back(capture->branch_);
    if (!heard) {
        for (const Branch& branch : branches) linkMonitor(branch, false);
        for (auto element = monitorSide_.rbegin(); element != monitorSide_.rend(); ++element)
            gst_element_set_state(*element, GST_STATE_NULL);
        return;
    }
    // Nothing here waits on a device: the monitor output runs in a pipeline of its own.
    GstClock* clock = gst_element_get_clock(pipeline_);
    for (GstElement* element : monitorSide_) {
        gst_element_set_clock(element, clock);
        gst_element_set_base_time(element, gst_element_get_base_time(pipeline_));
        if (gst_element_set_state(element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            fail(QStringLiteral("The studio's mixer cannot feed the headphones."));
    }
    if (clock) gst_object_unref(clock);
    for (const Branch& branch : branches) linkMonitor(branch, true);
}

void StudioGraph::setFeedPlaying(GstElement* bin, bool playing) {
    for (Branch& feed : feeds_)
        if (feed.bin == bin) feed.playing = playing;
    applyVolumes();
}

void StudioGraph::setMicTrack(std::shared_ptr<engine::MediaStreamTrack> track) {
    selected_ = std::dynamic_pointer_cast<CaptureTrack>(track);
    applyVolumes();
}

void StudioGraph::setMic(engine::StripControls controls) {
    mic_ = controls;
    applyVolumes();
}

void StudioGraph::setPlaylist(engine::StripControls controls, bool toProgramme) {
    playlist_ = controls;
    playlistToProgramme_ = toProgramme;
    applyVolumes();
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

std::shared_ptr<engine::MixFeed> StudioGraph::openFeed(bool headphonesOnly) {
    Branch feed{gst_bin_new(nullptr)};
    feed.headphonesOnly = headphonesOnly;
    GstElement* source = makeFanoutSource(nullptr);
    // Players hand over whole decoded chunks; the mixes wait for them this long.
    g_object_set(source, "min-latency", gint64(kFeedLatency), nullptr);
    gst_bin_add(GST_BIN(feed.bin), source);
    if (headphonesOnly) {
        GstPad* pad = gst_element_get_static_pad(source, "src");
        gst_element_add_pad(feed.bin, gst_ghost_pad_new("monitor", pad));
        gst_object_unref(pad);
    } else {
        addMixOutputs(feed.bin, source);
    }
    gst_bin_add(GST_BIN(pipeline_), feed.bin);
    if (!attach(feed)) {
        removeBranch(feed);
        throw engine::PlatformException("unavailable", headphonesOnly
                                                           ? "The studio's mixer cannot feed the headphones."
                                                           : "The studio's mixer cannot take the playlist.");
    }
    feeds_.push_back(feed);
    // A monitor mix already running (the microphone cued) takes it in now.
    if (monitorRunning_) linkMonitor(feed, true);
    applyVolumes();
    // The feed's source starts at once: it waits for no device.
    gst_element_sync_state_with_parent(feed.bin);
    // A feed may be let go on a player's streaming thread: the desk takes the
    // branch down on the UI thread.
    std::weak_ptr<StudioGraph> weak = weak_from_this();
    return std::make_shared<Feed>(
        source, feed.bin, playlistPeak_,
        [weak, relay = relay_](GstElement* bin) {
            relay->post([weak, bin] {
                if (auto graph = weak.lock()) graph->closeFeed(bin);
            });
        },
        [weak, bin = feed.bin](bool playing) {
            if (auto graph = weak.lock()) graph->setFeedPlaying(bin, playing);
        });
}

void StudioGraph::closeFeed(GstElement* bin) {
    auto at = std::find_if(feeds_.begin(), feeds_.end(),
                           [bin](const Branch& feed) { return feed.bin == bin; });
    if (at == feeds_.end()) return;
    const Branch feed = *at;
    feeds_.erase(at);
    removeBranch(feed);
    applyVolumes();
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
    track->graph_ = self;

    GstElement* bin = gst_bin_new(nullptr);
    gst_bin_add(GST_BIN(bin), source);
    GstElement* caps = nullptr;
    try {
        GstElement* convert = makeElement("audioconvert");
        GstElement* resample = makeElement("audioresample");
        caps = capsFilter();
        gst_bin_add_many(GST_BIN(bin), convert, resample, caps, nullptr);
        if (!gst_element_link_many(source, convert, resample, caps, nullptr))
            throw engine::PlatformException("capture", "The microphone cannot deliver stereo 48 kHz audio.");
        addMixOutputs(bin, caps);
    } catch (...) {
        gst_object_unref(gst_object_ref_sink(bin));
        throw;
    }
    track->branch_.bin = bin;

    // Every buffer feeds the capture's meter; the first one says the input runs.
    struct Watch {
        std::shared_ptr<UiRelay> relay;
        std::weak_ptr<CaptureTrack> track;
        std::shared_ptr<PeakMeter> peak;
        bool started = false;
    };
    GstPad* captured = gst_element_get_static_pad(caps, "src");
    gst_pad_add_probe(
        captured, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            GstMapInfo map;
            GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                watch->peak->add(reinterpret_cast<const float*>(map.data),
                                 map.size / sizeof(float));
                gst_buffer_unmap(buffer, &map);
            }
            if (!std::exchange(watch->started, true)) {
                watch->relay->post([weak = watch->track] {
                    if (auto track = weak.lock()) track->started_.resolve();
                });
            }
            return GST_PAD_PROBE_OK;
        },
        new Watch{relay_, track, track->peak_},
        [](gpointer data) { delete static_cast<Watch*>(data); });
    gst_object_unref(captured);

    captures_.push_back(track);
    GstElement* pipeline = pipeline_;
    Branch branch{bin};
    bool linked = false;
    // The coroutine holds `self`; GCC 12 destroys a shared_ptr copied into a
    // lambda built inside co_await twice.
    StudioGraph* graph = this;
    co_await engine::workers::run([graph, pipeline, &branch, &linked] {
        gst_bin_add(GST_BIN(pipeline), branch.bin);
        linked = graph->attach(branch);
        if (linked) gst_element_sync_state_with_parent(branch.bin);
    });
    track->branch_ = branch;
    if (linked && monitorRunning_) linkMonitor(branch, true);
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
    setPadVolume(track->branch_.programme, 0.0);
    setPadVolume(track->branch_.monitor, 0.0);
    std::erase_if(captures_, [track](const auto& weak) {
        auto other = weak.lock();
        return !other || other.get() == track;
    });
    if (selected_.lock().get() == track) selected_.reset();
    applyVolumes();
    co_await removeBranch(std::exchange(track->branch_, {}));
}

QCoro::Task<> StudioGraph::removeBranch(Branch branch) {
    auto self = shared_from_this();
    g_object_set_data(G_OBJECT(branch.bin), kRetired, GINT_TO_POINTER(1));
    GstElement* pipeline = pipeline_;
    co_await engine::workers::run([pipeline, branch] {
        gst_element_set_locked_state(branch.bin, TRUE);
        gst_element_set_state(branch.bin, GST_STATE_NULL);
        for (GstPad* pad : {branch.programme, branch.monitor}) {
            if (!pad) continue;
            if (GstPad* peer = gst_pad_get_peer(pad)) {
                gst_pad_unlink(peer, pad);
                gst_object_unref(peer);
            }
            GstElement* mix = GST_ELEMENT(gst_pad_get_parent(pad));
            if (mix) {
                gst_element_release_request_pad(mix, pad);
                gst_object_unref(mix);
            }
            gst_object_unref(pad);
        }
        gst_bin_remove(GST_BIN(pipeline), branch.bin);
    });
}

void StudioGraph::onBusMessage(GstMessage* message) {
    GstObject* source = GST_MESSAGE_SRC(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        const QString reason = errorText(message);
        for (const auto& weak : std::vector(captures_)) {
            auto track = weak.lock();
            if (!track || !gst_object_has_as_ancestor(source, GST_OBJECT(track->branch_.bin)))
                continue;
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
    if (!structure || !gst_structure_has_name(structure, kLevelsMessage)) return;
    momentary_ = optionalDouble(structure, "momentary");
    shortTerm_ = optionalDouble(structure, "short-term");
    reportLevels(optionalDouble(structure, "master").value_or(0.0));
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

void StudioGraph::reportLevels(double master) {
    const auto selected = selected_.lock();
    double mic = 0;
    for (const auto& weak : std::vector(captures_)) {
        auto track = weak.lock();
        if (!track) continue;
        const double peak = track->peak_->take();
        if (track == selected) mic = peak * mic_.gain;
        engine::callCopy(track->levelListener_, peak);
    }
    // Players hand over decoded chunks of up to about 0.1 s at once: the strip
    // shows the loudest of the last two reports, so a chunk is not read as a gap.
    const double chunk = playlistPeak_->take();
    const double playlist = std::max(chunk, lastPlaylistPeak_) * playlist_.gain;
    lastPlaylistPeak_ = chunk;
    engine::callCopy(levelListener_, engine::MixLevels{master, std::min(mic, 1.0),
                                                       std::min(playlist, 1.0), momentary_,
                                                       shortTerm_});
}

void StudioGraph::fail(const QString& sentence) { engine::callCopy(failureListener_, sentence); }

CaptureTrack::~CaptureTrack() {
    // A track let go without stop() still leaves the desk.
    if (!branch_.bin) return;
    if (auto graph = graph_.lock()) {
        graph->stopCapture(this);
    } else {
        for (GstPad* pad : {branch_.programme, branch_.monitor})
            if (pad) gst_object_unref(pad);
    }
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
