/*
 * Reads one configuration from the environment and provides a speech recognizer and a voice
 * trainer, each built from its own copy of it.
 */
#include "plugins/speech_pocketsphinx/plugin.h"
#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"
#include "plugins/speech_pocketsphinx/gst_voice_trainer.h"

extern "C" __attribute__((visibility("default"))) void speechRecognizerRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    const speech::RecognizerConfig config = speech::RecognizerConfig::fromEnvironment();
    registrar.facilities().provide<engine::SpeechRecognizer>(
        std::make_shared<speech::GstSpeechRecognizer>(config));
    registrar.facilities().provide<engine::VoiceTrainer>(
        std::make_shared<speech::GstVoiceTrainer>(config));
}
