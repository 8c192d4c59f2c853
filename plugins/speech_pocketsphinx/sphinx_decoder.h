#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace speech {

// The files of a speaker's adaptation in its folder.
inline constexpr const char* kVoiceTransform = "mllr_matrix";
inline constexpr const char* kVoiceModel = "acoustic";

// Where the recognizer's models are.
struct SpeechModel {
    std::string acousticModel;        // folder of PocketSphinx's en-us model
    std::string dictionary;           // the stock pronunciation dictionary
    std::string stockLanguageModel;   // the stock English model
    std::string domainLanguageModel;  // ours: how references are spoken (ARPA)
    std::string domainGrammar;        // ours: one spoken reference (JSGF)
    std::string domainDictionary;     // ours: pronunciations the stock one lacks
    std::string domainWordsDictionary;  // ours: the domain model's words alone
    // A speaker's adaptation (a folder VoiceAdaptation wrote); empty for none.
    std::string voiceProfile;

    // PocketSphinx's en-us model in `stockDir` and ours in `domainDir`.
    static SpeechModel inFolders(const std::string& stockDir, const std::string& domainDir);
    // The installed en-us model and ours as the studio ships it, unless
    // VELTRANE_SPEECH_MODEL_DIR names another folder of ours.
    static SpeechModel standard();
};

// The choices measured by bench/listening; the defaults are the studio's.
struct DecoderTuning {
    // Share of the domain model in the interpolated language model; at 1 the
    // domain model is used alone.
    float domainWeight = 0.5f;
    // A partial hypothesis is reported once it has stood this long unchanged.
    double stablePartialSeconds = 0.25;
    // Silence that ends an utterance, in 10 ms frames.
    int postSpeechFrames = 35;
    // Peak of the noise added under the input, in 16-bit steps: digital
    // silence throws the decoder's noise estimate off.
    int noiseFloor = 30;
    // Beside it, noise at this share of the input's recent peak: synthetic and
    // heavily processed voices leave bands between their harmonics empty, which
    // the model, trained on recorded speech, never heard.
    float noiseShare = 0.05f;
    // PocketSphinx's language weight.
    float languageWeight = 6.5f;
    // PocketSphinx's second and third passes at the end of an utterance.
    bool finalPasses = true;
    // A decoder of the domain model alone listens beside the general one, and
    // its words are taken for an utterance when at most this share of their
    // phones must change to give the general decoder's words. None runs no
    // second decoder.
    std::optional<double> domainAgreement = 0.4;
    // Further PocketSphinx options, name and value in turn ("-beam", "1e-40").
    std::vector<std::string> extraOptions;
};

struct Hypothesis {
    std::string words;
    bool final = false;
    // Where the words end in the audio fed so far, in seconds.
    double endSeconds = 0;
};

class DecoderError : public std::runtime_error {
public:
    DecoderError(const std::string& message, bool permanent)
        : std::runtime_error(message), permanent(permanent) {}
    bool permanent;
};

// PocketSphinx over 16 kHz mono audio, cut into utterances at pauses. Feeds
// and results stay on the caller's thread; it is not shared between threads.
class SphinxDecoder {
public:
    static constexpr int kSampleRate = 16000;

    // Raises DecoderError, permanent, when a model file is missing or broken.
    explicit SphinxDecoder(const SpeechModel& model, DecoderTuning tuning = {});
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    // Appends the stable partial and final hypotheses the samples gave.
    void feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out);
    // The input ended: the utterance under way becomes final.
    void finish(std::vector<Hypothesis>& out);
    double seconds() const { return double(samplesFed_) / kSampleRate; }
    // The sounds of the words in the dictionary, one phone an element.
    std::vector<std::string> phonesOf(const std::string& words) const;

private:
    void process(std::span<const std::int16_t> block, std::vector<Hypothesis>& out);
    void endUtterance(std::vector<Hypothesis>& out);
    std::string currentHypothesis() const;

    struct Handles;
    std::unique_ptr<Handles> handles_;
    DecoderTuning tuning_;
    std::vector<std::int16_t> block_;
    std::uint64_t samplesFed_ = 0;
    std::uint32_t noiseState_ = 2463534242u;
    float envelope_ = 0;
    bool inUtterance_ = false;
    std::string lastHypothesis_;
    std::uint64_t lastChangeAt_ = 0;
    std::string lastReported_;
};

}  // namespace speech
