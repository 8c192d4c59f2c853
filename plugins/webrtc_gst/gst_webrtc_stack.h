#pragma once

#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/media_config.h"

#include <memory>
#include <vector>

namespace gstmedia {

class GstPeerConnection;

class GstWebRtcStack : public engine::WebRtcStack {
public:
    explicit GstWebRtcStack(MediaConfig config) : config_(std::move(config)) {}

    QCoro::Task<> initialize() override;
    QCoro::Task<std::shared_ptr<engine::MediaStream>> getUserMedia(engine::Value constraints) override;
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> audioOutputs() override;
    QCoro::Task<std::shared_ptr<engine::PeerConnection>> createPeerConnection(engine::Value configuration) override;
    QCoro::Task<> selectAudioInput(QString deviceId) override;

private:
    MediaConfig config_;
    std::vector<std::weak_ptr<GstPeerConnection>> connections_;
};

}  // namespace gstmedia
