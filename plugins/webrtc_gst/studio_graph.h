#pragma once

#include "engine/facilities/audio_mix.h"
#include "engine/facilities/completion.h"
#include "plugins/gst_common/audio_fanout.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

#include <atomic>
#include <vector>

namespace gstmedia {

class CaptureTrack;
class MonitorOutput;
class ProgrammeTrack;

// The studio's sound desk, one running pipeline:
//
//   captures ──► mic bus ──┬─ cue ──────────────────────────────► monitor mix ──► monitor output
//                          └─ fader ─ meter ─ mute ──┐                   ▲
//   player feeds ► playlist bus ─┬─ monitor law ─────┼───────────────────┘
//                                └─ fader ─ meter ─ send ─► programme mix ─ Master ─ layout
//                                                                ─ meter, loudness ─► publications
//
// The monitor output and every publication run in pipelines of their own,
// fed through an AudioFanout, so a lost device or a failed connection never
// stops the desk. Only the selected capture is heard; the others wait silent.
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
    std::shared_ptr<engine::PlaylistFeed> openPlaylistFeed() override;
    std::shared_ptr<engine::MediaStreamTrack> programme() override;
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

private:
    struct Strip {
        GstElement* cue = nullptr;    // volume towards the monitor
        GstElement* fader = nullptr;  // volume
        GstElement* send = nullptr;   // volume: mute, and for the playlist the opt-in
        double level = 0;
    };

    explicit StudioGraph(MediaConfig config);
    void build();
    // A bus, its tee and the two ways out of it.
    Strip buildStrip(const char* name, GstElement* bus);
    GstPad* requestPad(GstElement* mixer);
    void onBusMessage(GstMessage* message);
    // A branch being taken out (an ended capture, a closed feed) may still
    // report errors on its way out; they are not the desk failing.
    bool fromRetiredBranch(GstObject* source) const;
    void onLevel(const QString& meter, double peak);
    void fail(const QString& sentence);
    QCoro::Task<> removeBranch(GstElement* bin, GstElement* mixer);
    void closeFeed(GstElement* bin);

    MediaConfig config_;
    GstElement* pipeline_ = nullptr;
    GstElement* micBus_ = nullptr;
    GstElement* playlistBus_ = nullptr;
    GstElement* programmeMix_ = nullptr;
    GstElement* monitorMix_ = nullptr;
    GstElement* master_ = nullptr;
    Strip mic_;
    Strip playlist_;
    std::atomic<bool> mono_{false};
    std::shared_ptr<AudioFanout> programmeFanout_;
    std::shared_ptr<AudioFanout> monitorFanout_;
    std::shared_ptr<UiRelay> relay_;
    std::vector<std::weak_ptr<CaptureTrack>> captures_;
    std::weak_ptr<CaptureTrack> selected_;
    std::shared_ptr<ProgrammeTrack> programme_;
    std::unique_ptr<MonitorOutput> monitor_;
    int monitorGeneration_ = 0;
    std::optional<double> momentary_;
    std::optional<double> shortTerm_;
    std::function<void(const engine::MixLevels&)> levelListener_;
    std::function<void(QString)> failureListener_;
    int nextBranch_ = 0;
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
    QString meter_;  // name of its level element
    GstElement* bin_ = nullptr;
    GstElement* gate_ = nullptr;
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
