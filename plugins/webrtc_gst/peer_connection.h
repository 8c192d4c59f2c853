#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

#include <vector>

namespace gstmedia {

// A send-only audio peer connection on webrtcbin: the published input is
// captured, Opus-encoded and payloaded inside this connection's own pipeline.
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
    QCoro::Task<> close() override;

    bool isOpen() const { return pipeline_ != nullptr; }
    // Sends another input from now on, without renegotiation.
    QCoro::Task<> switchInput(QString deviceId);

private:
    using PromiseReply = std::shared_ptr<GstPromise>;
    explicit GstPeerConnection(MediaConfig config);
    // Emits a webrtcbin action with a promise and waits for its reply on the UI thread.
    QCoro::Task<PromiseReply> awaitPromise(const char* action, gpointer argument);
    QCoro::Task<> setDescription(const char* action, const engine::SessionDescription& description);
    void ensureOpen() const;
    void onGatheringStateNotified();

    MediaConfig config_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* convert_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    std::vector<engine::Completion<PromiseReply>> pending_;
    engine::IceGatheringState gathering_ = engine::IceGatheringState::New;
    std::function<void(engine::IceGatheringState)> gatheringCallback_;
};

// "stun:{host}:{port}" as webrtcbin understands it, "stun://{host}:{port}";
// empty when the configuration names no STUN server.
QString stunServerOf(const engine::Value& configuration);

}  // namespace gstmedia
