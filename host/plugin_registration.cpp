#include "host/plugin_registration.h"

#include "engine/engine.h"
#include "plugins/audio_player_gst/plugin.h"
#include "plugins/speech_pocketsphinx/plugin.h"
#include "plugins/webrtc_gst/plugin.h"

void registerPlugins(engine::Engine& engine) {
    // The share facility, the speech recognizer and the URL launcher join
    // here, in this order, as they come to exist.
    const std::pair<const char*, engine::PluginRegisterFunction> plugins[] = {
        {"webrtc_stack", webrtcStackRegisterWithRegistrar},
        {"audio_player", audioPlayerRegisterWithRegistrar},
        {"speech_recognizer", speechRecognizerRegisterWithRegistrar},
    };
    for (const auto& [name, registerWith] : plugins) {
        engine::PluginRegistrar registrar = engine.registrar(name);
        registerWith(registrar);
    }
}
