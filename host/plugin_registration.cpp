/*
 * Registers each built-in plug-in with the engine by giving it its own registrar, fetched under a
 * fixed name.
 */
#include "host/plugin_registration.h"

#include "engine/runtime/engine.h"
#include "plugins/audio_player_gst/plugin.h"
#include "plugins/file_picker_dialog/plugin.h"
#include "plugins/recorder_gst/plugin.h"
#include "plugins/secure_storage_keychain/plugin.h"
#include "plugins/share_clipboard/plugin.h"
#include "plugins/speech_pocketsphinx/plugin.h"
#include "plugins/url_launcher_desktop/plugin.h"
#include "plugins/video_player_gst/plugin.h"
#include "plugins/webrtc_gst/plugin.h"

void registerPlugins(engine::Engine& engine) {
    // Nine plug-ins, registered in the order listed here; each name picks the registrar the
    // plug-in receives.
    const std::pair<const char*, engine::PluginRegisterFunction> plugins[] = {
        {"secure_storage", secureStorageRegisterWithRegistrar},
        {"webrtc_stack", webrtcStackRegisterWithRegistrar},
        {"audio_player", audioPlayerRegisterWithRegistrar},
        {"recorder", recorderRegisterWithRegistrar},
        {"share", shareRegisterWithRegistrar},
        {"speech_recognizer", speechRecognizerRegisterWithRegistrar},
        {"url_launcher", urlLauncherRegisterWithRegistrar},
        {"file_picker", filePickerRegisterWithRegistrar},
        {"video_player", videoPlayerRegisterWithRegistrar},
    };
    for (const auto& [name, registerWith] : plugins) {
        // A new registrar is fetched for each name, and its registration function is called with
        // it immediately.
        engine::PluginRegistrar registrar = engine.registrar(name);
        registerWith(registrar);
    }
}
