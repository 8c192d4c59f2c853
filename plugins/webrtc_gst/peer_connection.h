#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/webrtc_gst/publication_liveness.h"

#include <QTimer>
#include <atomic>
#include <vector>

namespace gstmedia {

// A send-only audio peer connection on webrtcbin. It publishes the studio's
// programme, which reaches this connection's own pipeline through a fanout.
//
// Connected means media reaches the far end as far as this side can know:
// webrtcbin's state, the receiver's reports and this machine's link, judged
// by PublicationLiveness. Disconnected: the link is down for now. Failed:
// the publication is lost and will not come back by itself.
class GstPeerConnection : public engine::PeerConnection,
                          public std::enable_shared_from_this<GstPeerConnection> {
public:
    static std::shared_ptr<GstPeerConnection> create(MediaConfig config, const engine::Value& configuration);
    ~GstPeerConnection() override;

    QCoro::Task<> addTrack(std::shared_ptr<engine::MediaStreamTrack> track,
                           std::shared_ptr<engine::MediaStream> stream) override;
    QCoro::Task<engine::SessionDescription> createOffer(engine::Value constraints) override;
    QCoro::Task<> setLocalDescription(engine::SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(engine::SessionDescription description) override;
    QCoro::Task<std::optional<engine::SessionDescription>> getLocalDescription() override;
    engine::IceGatheringState iceGatheringState() const override { return gathering_; }
    void onIceGatheringStateChange(std::function<void(engine::IceGatheringState)> callback) override {
        gatheringCallback_ = std::move(callback);
    }
    engine::PeerConnectionState connectionState() const override { return state_; }
    void onConnectionStateChange(std::function<void(engine::PeerConnectionState)> callback) override {
        stateCallback_ = std::move(callback);
    }
    QCoro::Task<> close() override;

private:
    using PromiseReply = std::shared_ptr<GstPromise>;
    explicit GstPeerConnection(MediaConfig config);
    // Emits a webrtcbin action with a promise and waits for its reply on the UI thread.
    QCoro::Task<PromiseReply> awaitPromise(const char* action, gpointer argument);
    QCoro::Task<> setDescription(const char* action, const engine::SessionDescription& description);
    void ensureOpen() const;
    void watchSignals();
    // Follows the local address of the candidate pair ICE selects.
    void watchSelectedPair(GObject* agent);
    void onGatheringStateNotified();
    void onBusMessage(GstMessage* message);
    // Whether the interface of the pair's local address is up and running.
    bool linkUp() const;
    void updateState();

    MediaConfig config_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    std::shared_ptr<void> feed_;  // the programme flowing into this pipeline
    std::shared_ptr<UiRelay> relay_;
    std::vector<engine::Completion<PromiseReply>> pending_;
    engine::IceGatheringState gathering_ = engine::IceGatheringState::New;
    std::function<void(engine::IceGatheringState)> gatheringCallback_;

    int transportState_ = 0;  // webrtcbin's connection state
    bool broken_ = false;  // the pipeline reported an error
    engine::PeerConnectionState state_ = engine::PeerConnectionState::New;
    std::function<void(engine::PeerConnectionState)> stateCallback_;
    // Written by the streaming thread as each receiver report arrives, so a
    // busy UI thread never reads as a quiet receiver.
    std::shared_ptr<std::atomic<PublicationLiveness::Clock::rep>> lastReport_ =
        std::make_shared<std::atomic<PublicationLiveness::Clock::rep>>(0);
    QString pairAddress_;  // the local address media leaves from, once chosen
    bool pathOpen_ = true;
    PublicationLiveness liveness_;
    QTimer livenessWatch_;
};

// "stun:{host}:{port}" as webrtcbin understands it, "stun://{host}:{port}";
// empty when the configuration names no STUN server.
QString stunServerOf(const engine::Value& configuration);

// The local addresses ICE gathers on: the pinned ones when the configuration
// of the media pins any; with "includeLoopback" (a far end on this machine)
// loopback and every address of an interface that is up; otherwise none, and
// libnice picks (it leaves loopback out whenever another interface exists).
QStringList iceLocalAddresses(const MediaConfig& config, const engine::Value& configuration);

}  // namespace gstmedia
