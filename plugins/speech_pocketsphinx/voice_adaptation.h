#pragma once

#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace speech {

// One sentence read aloud: a 16 kHz mono 16-bit WAV file and its words.
struct TrainingClip {
    std::string audioPath;
    std::string words;
};

// Where sphinxtrain's programs are (Debian keeps them off the PATH).
struct TrainingTools {
    std::string sphinxtrain = "/usr/lib/sphinxtrain";
    std::string featureExtractor = "sphinx_fe";
    std::string mdefConverter = "pocketsphinx_mdef_convert";

    // The defaults, or VELTRANE_SPHINXTRAIN_DIR for the sphinxtrain folder.
    static TrainingTools fromEnvironment();
};

// How many of the training sentences' words listening got wrong (left out,
// added or heard as another), without the adaptation and with it.
struct AdaptationScore {
    std::size_t misheardUntrained = 0;
    std::size_t misheardTrained = 0;

    // One transform from twenty sentences can also make a voice heard worse.
    bool kept() const { return misheardTrained <= misheardUntrained; }
};

// Adapts the acoustic model to a speaker by MLLR: aligns the clips to their
// words with sphinxtrain's bw and solves one transform of the model's means
// (mllr_solve). The result, a few kilobytes, is written into a profile
// folder that SpeechModel::voiceProfile names. Blocking, for a worker thread:
// the programs run as processes of their own.
class VoiceAdaptation {
public:
    using Progress = std::function<void(double)>;

    VoiceAdaptation(SpeechModel model, TrainingTools tools = TrainingTools::fromEnvironment());

    // Computes the adaptation for `clips` and listens to them without it and
    // with it. Only an adaptation that is kept replaces what `profileFolder`
    // held, and only once it is complete. Nothing when `cancelled` turned true
    // first (nothing then changed); raises DecoderError, not permanent, with a
    // sentence for the operator.
    std::optional<AdaptationScore> run(const std::vector<TrainingClip>& clips,
                                       const std::string& profileFolder, const Progress& progress,
                                       const std::atomic<bool>& cancelled) const;

private:
    SpeechModel model_;
    TrainingTools tools_;
};

// The mixture weights of a semi-continuous model as sphinxtrain reads them
// ("mixture_weights"), from the quantised "sendump" PocketSphinx ships:
// each byte b stands for 1.0001^-(b << 10), renormalised per mixture.
void writeMixtureWeights(const std::string& sendump, const std::string& mixtureWeights);

}  // namespace speech
