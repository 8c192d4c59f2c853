// Out-of-line destructors give each facility interface one home for its
// type information, shared by the host, the plug-ins and the app library.
#include "engine/facilities/folders.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/secure_storage.h"
#include "engine/facilities/speech_recognizer.h"

namespace engine {
Preferences::~Preferences() = default;
SecureStorage::~SecureStorage() = default;
Folders::~Folders() = default;
SpeechRecognizer::~SpeechRecognizer() = default;
}  // namespace engine
