#pragma once

#include "engine/facilities/speech_recognizer.h"
#include "engine/facilities/voice_trainer.h"

#include <QString>

#include <memory>

// What the scripture panel listens with: the app's one recognizer, the voice
// trainer, and the folder of the signed-in operator's voice training.
struct SpeechPlatform {
    // Either may be null where the platform has none.
    SpeechPlatform(std::shared_ptr<engine::SpeechRecognizer> recognizer = nullptr,
                   std::shared_ptr<engine::VoiceTrainer> trainer = nullptr,
                   QString voiceProfile = {})
        : recognizer(std::move(recognizer)),
          trainer(std::move(trainer)),
          voiceProfile(std::move(voiceProfile)) {}

    std::shared_ptr<engine::SpeechRecognizer> recognizer;
    std::shared_ptr<engine::VoiceTrainer> trainer;
    // Where this operator's training is kept (it need not exist yet); empty
    // where there is no place for it.
    QString voiceProfile;
};
