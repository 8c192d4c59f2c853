/*
 * Registers an AudioPlayerFactory, configured from the environment, whose players ask the WebRTC
 * stack for its desk when they are built.
 */
#include "engine/facilities/webrtc_stack.h"
#include "plugins/audio_player_gst/plugin.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/gst_common/media_config.h"

extern "C" __attribute__((visibility("default"))) void audioPlayerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    // Registered after the WebRTC stack: players feed its desk when it has one.
    std::weak_ptr<engine::WebRtcStack> stack = registrar.facilities().get<engine::WebRtcStack>();
    // Holds the stack weakly, so the factory never keeps it alive. No stack, or one that is
    // already gone, gives null, and players then use a device sink.
    gstmedia::MixSource mix = [stack]() -> std::shared_ptr<engine::AudioMix> {
        auto webrtc = stack.lock();
        return webrtc ? webrtc->audioMix() : nullptr;
    };
    registrar.facilities().provide<engine::AudioPlayerFactory>(
        std::make_shared<gstmedia::GstAudioPlayerFactory>(gstmedia::MediaConfig::fromEnvironment(), mix));
}
