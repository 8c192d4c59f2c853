#include "plugins/webrtc_gst/gst_webrtc_stack.h"

#include "engine/platform_exception.h"
#include "plugins/gst_common/audio_sources.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/webrtc_gst/capture_stream.h"
#include "plugins/webrtc_gst/peer_connection.h"
#include "plugins/webrtc_gst/studio_graph.h"

namespace gstmedia {

QCoro::Task<> GstWebRtcStack::initialize() {
    ensureGstInitialised();
    co_return;
}

std::shared_ptr<StudioGraph> GstWebRtcStack::graph() {
    if (!graph_) graph_ = StudioGraph::create(config_);
    return graph_;
}

std::shared_ptr<engine::AudioMix> GstWebRtcStack::audioMix() { return graph(); }

// GStreamer makes one DTLS certificate per process, an RSA key, as the first
// DTLS element is created: 0.3 s to seconds of one core. Made while the
// operator arms the microphone, with the plug-ins a connection loads, it is
// ready when they go live.
void GstWebRtcStack::prepareConnections() {
    if (prepared_.valid()) return;
    ensureGstInitialised();
    prepared_ = std::async(std::launch::async, [] {
        for (const char* factory : {"dtlsdec", "webrtcbin"})
            if (GstElement* element = gst_element_factory_make(factory, nullptr))
                gst_object_unref(gst_object_ref_sink(element));
    });
}

QCoro::Task<std::shared_ptr<engine::MediaStream>> GstWebRtcStack::getUserMedia(engine::Value constraints) {
    // Every capture is unprocessed stereo 48 kHz: no echo cancellation, noise
    // suppression or gain control is ever inserted, so those constraints hold.
    const engine::Value* audio = constraints.find("audio");
    const bool* flag = audio ? audio->getIf<bool>() : nullptr;
    if (!audio || !(audio->getIf<engine::ValueMap>() || (flag && *flag)))
        throw engine::PlatformException("capture", "Only audio capture is supported.");
    prepareConnections();
    QString deviceId;
    if (const engine::Value* id = audio->find("deviceId"))
        if (auto* text = id->getIf<std::string>()) deviceId = QString::fromStdString(*text);
    auto track = co_await graph()->capture(deviceId);
    co_return std::make_shared<CaptureStream>(std::move(track));
}

QCoro::Task<std::vector<engine::MediaDeviceInfo>> GstWebRtcStack::enumerateDevices() {
    auto inputs = co_await listAudioDevices("Audio/Source", QStringLiteral("audioinput"));
    auto outputs = co_await listAudioDevices("Audio/Sink", QStringLiteral("audiooutput"));
    inputs.insert(inputs.end(), outputs.begin(), outputs.end());
    co_return inputs;
}

QCoro::Task<std::vector<engine::MediaDeviceInfo>> GstWebRtcStack::audioOutputs() {
    co_return co_await listAudioDevices("Audio/Sink", QStringLiteral("audiooutput"));
}

QCoro::Task<std::shared_ptr<engine::PeerConnection>> GstWebRtcStack::createPeerConnection(
    engine::Value configuration) {
    co_return GstPeerConnection::create(config_, configuration);
}

}  // namespace gstmedia
