// Out-of-line destructors give each facility interface one home for its
// type information, shared by the host, the plug-ins and the app library.
#include "engine/facilities/audio_mix.h"
#include "engine/facilities/file_picker.h"
#include "engine/facilities/folders.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/recorder.h"
#include "engine/facilities/secure_storage.h"
#include "engine/facilities/share.h"
#include "engine/facilities/speech_recognizer.h"
#include "engine/facilities/url_launcher.h"
#include "engine/facilities/video_player.h"
#include "engine/facilities/voice_trainer.h"

namespace engine {
Preferences::~Preferences() = default;
SecureStorage::~SecureStorage() = default;
Folders::~Folders() = default;
VideoPlayer::~VideoPlayer() = default;
VideoPlayerFactory::~VideoPlayerFactory() = default;
Share::~Share() = default;
UrlLauncher::~UrlLauncher() = default;
FilePicker::~FilePicker() = default;
AudioMix::~AudioMix() = default;
MixFeed::~MixFeed() = default;
SpeechRecognizer::~SpeechRecognizer() = default;
Recording::~Recording() = default;
RecordingExport::~RecordingExport() = default;
Recorder::~Recorder() = default;
VoiceTrainer::~VoiceTrainer() = default;
}  // namespace engine
