#include "plugins/audio_player_gst/plugin.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "plugins/gst_common/media_config.h"

extern "C" __attribute__((visibility("default"))) void audioPlayerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::AudioPlayerFactory>(
        std::make_shared<gstmedia::GstAudioPlayerFactory>(gstmedia::MediaConfig::fromEnvironment()));
}
