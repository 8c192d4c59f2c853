#include "plugins/video_player_gst/plugin.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/video_player_gst/gst_video_player.h"

// Registers one video player factory whose MediaConfig is read from the environment once, at
// registration, and copied to every player.
extern "C" __attribute__((visibility("default"))) void videoPlayerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::VideoPlayerFactory>(
        std::make_shared<gstmedia::GstVideoPlayerFactory>(
            gstmedia::MediaConfig::fromEnvironment()));
}
