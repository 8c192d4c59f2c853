/*
 * Registers the GStreamer recorder as the recorder facility, giving it a function that finds the
 * WebRTC stack's audio mix each time it is asked.
 */
#include "engine/facilities/webrtc_stack.h"
#include "plugins/recorder_gst/gst_recorder.h"
#include "plugins/recorder_gst/plugin.h"

extern "C" __attribute__((visibility("default"))) void recorderRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    // Registered after the WebRTC stack: it records that stack's desk.
    std::weak_ptr<engine::WebRtcStack> stack = registrar.facilities().get<engine::WebRtcStack>();
    registrar.facilities().provide<engine::Recorder>(std::make_shared<gstmedia::GstRecorder>(
        [stack]() -> std::shared_ptr<engine::AudioMix> {
            // The stack is held weakly: once it is gone, the recorder gets no mix rather than
            // keeping it alive.
            auto webrtc = stack.lock();
            return webrtc ? webrtc->audioMix() : nullptr;
        }));
}
