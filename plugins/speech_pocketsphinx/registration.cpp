#include "plugins/speech_pocketsphinx/plugin.h"
#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"

extern "C" __attribute__((visibility("default"))) void speechRecognizerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::SpeechRecognizer>(
        std::make_shared<speech::GstSpeechRecognizer>(speech::RecognizerConfig::fromEnvironment()));
}
