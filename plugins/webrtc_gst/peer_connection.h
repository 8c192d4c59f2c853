#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

#include <QElapsedTimer>
#include <QTimer>
#include <vector>

namespace gstmedia {

// A send-only audio peer connection on webrtcbin. It publishes the studio's
// programme, which reaches this connection's own pipeline through a fanout.
//
// webrtcbin's connection state never leaves "connected" when the far end
// simply goes quiet, so the connection also listens for the receiver's
// reports: once they have started, a silence longer than a few report
// intervals reads as disconnected.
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

    // The quiet time after which a reporting receiver counts as gone.
    std::chrono::milliseconds quietLimit() const;

private:
    using PromiseReply = std::shared_ptr<GstPromise>;
    explicit GstPeerConnection(MediaConfig config);
    // Emits a webrtcbin action with a promise and waits for its reply on the UI thread.
    QCoro::Task<PromiseReply> awaitPromise(const char* action, gpointer argument);
    QCoro::Task<> setDescription(const char* action, const engine::SessionDescription& description);
    void ensureOpen() const;
    void watchSignals();
    void onGatheringStateNotified();
    void onBusMessage(GstMessage* message);
    void onReceiverReport();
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
    QElapsedTimer sinceReport_;
    std::chrono::milliseconds longestGap_{0};
    QTimer quietWatch_;
};

// "stun:{host}:{port}" as webrtcbin understands it, "stun://{host}:{port}";
// empty when the configuration names no STUN server.
QString stunServerOf(const engine::Value& configuration);

}  // namespace gstmedia
