/*
 * Exports the plugin's entry point, which registers a GStreamer-backed WebRTC stack built from the
 * environment's media configuration.
 */
#include "plugins/webrtc_gst/plugin.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/webrtc_gst/gst_webrtc_stack.h"

extern "C" __attribute__((visibility("default"))) void webrtcStackRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::WebRtcStack>(
        std::make_shared<gstmedia::GstWebRtcStack>(gstmedia::MediaConfig::fromEnvironment()));
}
