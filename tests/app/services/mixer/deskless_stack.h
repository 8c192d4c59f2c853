/*
 * Supplies a WebRTC stack for tests in which media and connections exist but never progress.
 * getUserMedia yields one stream holding one audio track that reports no levels, the device and
 * output lists are empty, and every peer connection is a StalledIce. Code under test can build
 * offers and set descriptions, but anything that waits for ICE gathering to complete or for the
 * connection state to change is left waiting.
 */
#pragma once

#include "engine/facilities/webrtc_stack.h"

namespace testsupport {

// A peer connection whose ICE gathering never completes.
struct StalledIce : engine::PeerConnection {
    // Holds the description passed to setLocalDescription so that getLocalDescription can return
    // it.
    engine::SessionDescription local;
    QCoro::Task<> addTrack(std::shared_ptr<engine::MediaStreamTrack>, std::shared_ptr<engine::MediaStream>) override {
        co_return;
    }
    QCoro::Task<engine::SessionDescription> createOffer(engine::Value) override {
        // The offer SDP carries an opus payload line, enough for code that looks for opus in the
        // offer.
        co_return engine::SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0\r\na=rtpmap:111 opus/48000/2\r\n")};
    }
    QCoro::Task<> setLocalDescription(engine::SessionDescription d) override {
        local = d;
        co_return;
    }
    QCoro::Task<> setRemoteDescription(engine::SessionDescription) override { co_return; }
    QCoro::Task<std::optional<engine::SessionDescription>> getLocalDescription() override { co_return local; }
    // Gathering is always reported as still running and the change listener is dropped, so
    // completion is never observed.
    engine::IceGatheringState iceGatheringState() const override { return engine::IceGatheringState::Gathering; }
    void onIceGatheringStateChange(std::function<void(engine::IceGatheringState)>) override {}
    engine::PeerConnectionState connectionState() const override { return engine::PeerConnectionState::New; }
    void onConnectionStateChange(std::function<void(engine::PeerConnectionState)>) override {}
    QCoro::Task<> close() override { co_return; }
};

// A WebRTC stack without a desk, whose capture is silent and whose
// connections never finish gathering.
struct DesklessStack : engine::WebRtcStack {
    struct Track : engine::MediaStreamTrack {
        QString id() const override { return QStringLiteral("t"); }
        QString kind() const override { return QStringLiteral("audio"); }
        QString deviceId() const override { return QStringLiteral("default"); }
        QCoro::Task<> stop() override { co_return; }
        // The level listener is discarded, so capture from this track never reports a level.
        void setLevelListener(engine::AudioLevelListener) override {}
        void onEnded(std::function<void(QString)>) override {}
    };
    struct Stream : engine::MediaStream {
        QString id() const override { return QStringLiteral("s"); }
        // Each call builds a new Track, so callers get distinct track objects that share the same
        // id.
        std::vector<std::shared_ptr<engine::MediaStreamTrack>> getTracks() const override {
            return {std::make_shared<Track>()};
        }
    };
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<std::shared_ptr<engine::MediaStream>> getUserMedia(engine::Value) override {
        co_return std::make_shared<Stream>();
    }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> enumerateDevices() override { co_return {}; }
    QCoro::Task<std::vector<engine::MediaDeviceInfo>> audioOutputs() override { co_return {}; }
    QCoro::Task<std::shared_ptr<engine::PeerConnection>> createPeerConnection(engine::Value) override {
        co_return std::make_shared<StalledIce>();
    }
};

}  // namespace testsupport
