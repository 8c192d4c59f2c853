#pragma once

#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/media_config.h"

#include <future>
#include <memory>

namespace gstmedia {

class StudioGraph;

class GstWebRtcStack : public engine::WebRtcStack {
public:
    explicit GstWebRtcStack(MediaConfig config) : config_(std::move(config)) {}

    QCoro::Task<> initialize() override;
    QCoro::Task<std::shared_ptr<engine::MediaStream>> getUserMedia(engine::Value constraints) override;
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> audioOutputs() override;
    QCoro::Task<std::shared_ptr<engine::PeerConnection>> createPeerConnection(engine::Value configuration) override;
    // The desk is built on first use and lives as long as the stack.
    std::shared_ptr<engine::AudioMix> audioMix() override;
    // Linux asks nobody before a capture: whoever may open the device may record.
    QString microphonePermission() const override { return QStringLiteral("authorized"); }

private:
    std::shared_ptr<StudioGraph> graph();
    void prepareConnections();

    MediaConfig config_;
    std::shared_ptr<StudioGraph> graph_;
    // Joined when the stack goes: no key is still being made while the process exits.
    std::future<void> prepared_;
};

}  // namespace gstmedia
