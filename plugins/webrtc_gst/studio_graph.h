#pragma once

#include "engine/facilities/audio_mix.h"
#include "engine/facilities/completion.h"
#include "plugins/gst_common/audio_fanout.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/webrtc_gst/peak_meter.h"

#include <atomic>
#include <vector>

namespace gstmedia {

class CaptureTrack;
class MonitorOutput;
class ProgrammeTrack;

// The studio's sound desk, one running pipeline:
//
//   live anchor ─┐
//   captures ────┼─► programme mix ─ Master ─ layout ─ meter, loudness ─► publications
//   player feeds ┴─► monitor mix ─────────────────────────────────────► monitor output
//   headphones feeds ──┘
//
// Every capture and every feed is one pad on each mix; the strips (faders,
// M pads, CUE, which capture is the microphone) are those pads' volumes, so
// a change is heard in the next mixed block, and besides its sources only the
// two mixes run a thread of their own. A headphones feed has no pad on the
// programme mix at all, so nothing it plays can reach listeners. The monitor mix runs only while
// something can be heard on it (the microphone cued, a track playing); the
// programme mix runs all the time. The monitor output and every publication
// run in pipelines of their own, fed through an AudioFanout, so a lost device
// or a failed connection never stops the desk.
class StudioGraph : public engine::AudioMix, public std::enable_shared_from_this<StudioGraph> {
public:
    // Builds the desk and starts it, then opens the default monitor output.
    static std::shared_ptr<StudioGraph> create(MediaConfig config);
    ~StudioGraph() override;

    void setMicTrack(std::shared_ptr<engine::MediaStreamTrack> track) override;
    void setMic(engine::StripControls controls) override;
    void setPlaylist(engine::StripControls controls, bool toProgramme) override;
    void setMaster(double gain, engine::ProgrammeLayout layout) override;
    QCoro::Task<> setMonitorOutput(QString deviceId) override;
    std::shared_ptr<engine::MixFeed> openPlaylistFeed() override { return openFeed(false); }
    std::shared_ptr<engine::MixFeed> openHeadphonesFeed() override { return openFeed(true); }
    std::shared_ptr<engine::MediaStreamTrack> programme() override;
    std::shared_ptr<void> tapProgramme(ProgrammeTap take) override {
        return programmeFanout_->tap(std::move(take));
    }
    void setLevelListener(std::function<void(const engine::MixLevels&)> listener) override {
        levelListener_ = std::move(listener);
    }
    void setFailureListener(std::function<void(QString)> listener) override {
        failureListener_ = std::move(listener);
    }

    // A capture of the input, running once it delivers sound; silent until
    // it is made the microphone. Raises PlatformException when it does not start.
    QCoro::Task<std::shared_ptr<CaptureTrack>> capture(QString deviceId);
    // Stops a capture's branch; its sound stops at once.
    QCoro::Task<> stopCapture(CaptureTrack* track);

    AudioFanout& programmeFanout() { return *programmeFanout_; }
    // What the monitor output plays.
    AudioFanout& monitorFanout() { return *monitorFanout_; }

    // A source's way into the desk: a bin whose "programme" and "monitor"
    // pads feed a pad of each mix (a headphones feed's bin has no
    // "programme" pad).
    struct Branch {
        GstElement* bin = nullptr;
        GstPad* programme = nullptr;  // the mixes' pads, held
        GstPad* monitor = nullptr;
        bool playing = false;  // a feed whose player plays
        bool headphonesOnly = false;
    };

private:
    explicit StudioGraph(MediaConfig config);
    void build();
    std::shared_ptr<engine::MixFeed> openFeed(bool headphonesOnly);
    // Links a branch to the programme mix (unless it is for the headphones
    // alone) and gives it a pad on the monitor mix, silent until
    // applyVolumes(); safe off the UI thread. False when it does not link.
    bool attach(Branch& branch);
    // Sets every pad's volume and runs the monitor mix only while it is heard.
    void applyVolumes();
    void runMonitor(bool heard);
    void setFeedPlaying(GstElement* bin, bool playing);
    void onBusMessage(GstMessage* message);
    // A branch being taken out (an ended capture, a closed feed) may still
    // report errors on its way out; they are not the desk failing.
    bool fromRetiredBranch(GstObject* source) const;
    void reportLevels(double master);
    void fail(const QString& sentence);
    QCoro::Task<> removeBranch(Branch branch);
    void closeFeed(GstElement* bin);

    MediaConfig config_;
    GstElement* pipeline_ = nullptr;
    GstElement* programmeMix_ = nullptr;
    GstElement* monitorMix_ = nullptr;
    std::vector<GstElement*> monitorSide_;  // the monitor mix and what it feeds, downstream first
    bool monitorRunning_ = false;
    GstElement* master_ = nullptr;
    engine::StripControls mic_;
    engine::StripControls playlist_;
    bool playlistToProgramme_ = false;  // local unless the operator opts in
    std::atomic<bool> mono_{false};
    std::shared_ptr<AudioFanout> programmeFanout_;
    std::shared_ptr<AudioFanout> monitorFanout_;
    std::shared_ptr<UiRelay> relay_;
    std::vector<std::weak_ptr<CaptureTrack>> captures_;
    std::weak_ptr<CaptureTrack> selected_;
    std::vector<Branch> feeds_;
    std::shared_ptr<PeakMeter> playlistPeak_ = std::make_shared<PeakMeter>();
    double lastPlaylistPeak_ = 0;
    std::shared_ptr<ProgrammeTrack> programme_;
    std::unique_ptr<MonitorOutput> monitor_;
    int monitorGeneration_ = 0;
    std::optional<double> momentary_;
    std::optional<double> shortTerm_;
    std::function<void(const engine::MixLevels&)> levelListener_;
    std::function<void(QString)> failureListener_;
};

// One captured input: a branch of the desk from the source to the mic bus.
class CaptureTrack : public engine::MediaStreamTrack {
public:
    ~CaptureTrack() override;
    QString id() const override { return id_; }
    QString kind() const override { return QStringLiteral("audio"); }
    QString deviceId() const override { return deviceId_; }
    QCoro::Task<> stop() override;
    void setLevelListener(engine::AudioLevelListener listener) override {
        levelListener_ = std::move(listener);
    }
    void onEnded(std::function<void(QString)> callback) override { endedCallback_ = std::move(callback); }

private:
    friend class StudioGraph;
    CaptureTrack() = default;
    void end(const QString& reason);

    QString id_;
    QString deviceId_;
    StudioGraph::Branch branch_;
    std::shared_ptr<PeakMeter> peak_ = std::make_shared<PeakMeter>();
    std::weak_ptr<StudioGraph> graph_;
    engine::Completion<> started_;
    bool stopped_ = false;
    engine::AudioLevelListener levelListener_;
    std::function<void(QString)> endedCallback_;
};

// The programme as a track: a peer connection that publishes it feeds its
// encoder from the desk's programme fanout.
class ProgrammeTrack : public engine::MediaStreamTrack {
public:
    explicit ProgrammeTrack(std::weak_ptr<StudioGraph> graph) : graph_(std::move(graph)) {}
    QString id() const override { return QStringLiteral("programme"); }
    QString kind() const override { return QStringLiteral("audio"); }
    QString deviceId() const override { return QStringLiteral("programme"); }
    QCoro::Task<> stop() override { co_return; }
    void setLevelListener(engine::AudioLevelListener) override {}
    void onEnded(std::function<void(QString)>) override {}

    // Sends the programme into `appsrc` until the returned handle goes.
    std::shared_ptr<void> feed(GstElement* appsrc);

private:
    std::weak_ptr<StudioGraph> graph_;
};

}  // namespace gstmedia
