/*
 * Wraps PocketSphinx as a streaming recognizer. The constructor checks every model file, builds
 * the decoder's command line from the tuning and any speaker adaptation, and installs one language
 * model: the domain model alone, or the domain and stock models interpolated. feed adds
 * deterministic noise under the samples and gathers them into 1024-sample blocks. process hands
 * each block to the decoder and reports a partial once it has stood unchanged long enough, and a
 * final when voice activity stops. endUtterance always starts a new utterance straight away, so
 * the decoder is inside one between calls.
 */
#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include "plugins/speech_pocketsphinx/pronunciations.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace speech {

namespace {

namespace fs = std::filesystem;

// Work in blocks of 64 ms: fine enough for the stability of partials, coarse
// enough that asking for the hypothesis stays cheap.
constexpr std::size_t kBlock = 1024;
// The input's peak follows it down by half in about 20 ms.
constexpr float kEnvelopeDecay = 0.99783f;

// dladdr on this function's own address gives the file of the shared library that holds it. An
// empty result makes standard() fall back to the relative folder data/speech.
std::string folderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&folderOfThisLibrary), &info) == 0 || !info.dli_fname)
        return {};
    return fs::path(info.dli_fname).parent_path().string();
}

// The error_code overloads make an unreadable path count as missing instead of throwing. The error
// is marked permanent because retrying cannot make the file appear.
void requireFile(const std::string& path, bool folder = false) {
    std::error_code error;
    const bool present = folder ? fs::is_directory(path, error) : fs::is_regular_file(path, error);
    if (!present)
        throw DecoderError("The speech model is missing: " + path + " was not found.", true);
}

// Lets unique_ptr free a language model with ngram_model_free, so a model is released on every
// early throw.
struct NgramFree {
    void operator()(ngram_model_t* model) const { ngram_model_free(model); }
};
using NgramPtr = std::unique_ptr<ngram_model_t, NgramFree>;

NgramPtr readLanguageModel(cmd_ln_t* config, const std::string& path, logmath_t* logmath) {
    // NGRAM_AUTO leaves the choice of file format to the library, so the stock binary model and
    // the domain ARPA model load through the same call.
    NgramPtr model(ngram_model_read(config, path.c_str(), NGRAM_AUTO, logmath));
    if (!model)
        throw DecoderError("The speech model is broken: " + path + " cannot be read.", true);
    return model;
}

// What a speaker's adaptation holds: a transform of the model's means
// (MLLR), or a whole adapted model (MAP), or both.
struct VoiceFiles {
    std::optional<std::string> transform;
    std::optional<std::string> acousticModel;
};

// An empty voiceProfile means no adaptation. A named folder holding neither file is an error,
// marked not permanent because training again can fix it.
VoiceFiles voiceFiles(const SpeechModel& model) {
    VoiceFiles files;
    if (model.voiceProfile.empty()) return files;
    const fs::path folder(model.voiceProfile);
    std::error_code error;
    if (fs::is_regular_file(folder / kVoiceTransform, error))
        files.transform = (folder / kVoiceTransform).string();
    if (fs::is_directory(folder / kVoiceModel, error))
        files.acousticModel = (folder / kVoiceModel).string();
    if (!files.transform && !files.acousticModel)
        throw DecoderError("The voice training in " + model.voiceProfile +
                               " is incomplete: train the voice again.",
                           false);
    return files;
}

}  // namespace

SpeechModel SpeechModel::inFolders(const std::string& stockDir, const std::string& domainDir) {
    const fs::path stock(stockDir);
    const fs::path domain(domainDir);
    // The values follow the order of SpeechModel's fields, and voiceProfile is left empty.
    return {(stock / "en-us").string(), (stock / "cmudict-en-us.dict").string(),
            (stock / "en-us.lm.bin").string(), (domain / "domain.lm").string(),
            (domain / "domain.gram").string(), (domain / "domain.dict").string(),
            (domain / "domain-words.dict").string()};
}

// A variable that is set but empty counts as unset.
SpeechModel SpeechModel::standard() {
    const char* stock = std::getenv("VELTRANE_SPEECH_STOCK_MODEL_DIR");
    const char* ours = std::getenv("VELTRANE_SPEECH_MODEL_DIR");
    return inFolders(
        stock && *stock ? stock : "/usr/share/pocketsphinx/model/en-us",
        ours && *ours ? ours : (fs::path(folderOfThisLibrary()) / "data" / "speech").string());
}

// The decoder is freed before the configuration it was built from.
struct SphinxDecoder::Handles {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Handles() {
        if (decoder) ps_free(decoder);
        if (config) cmd_ln_free_r(config);
    }
};

SphinxDecoder::SphinxDecoder(const SpeechModel& model, DecoderTuning tuning)
    : handles_(std::make_unique<Handles>()), tuning_(tuning) {
    requireFile(model.acousticModel, true);
    for (const std::string* file :
         {&model.dictionary, &model.stockLanguageModel, &model.domainLanguageModel,
          &model.domainGrammar, &model.domainDictionary, &model.domainWordsDictionary})
        requireFile(*file);
    // At a weight of 1 or more the stock model plays no part. Only the domain words' dictionary is
    // loaded, no stock model is read and no pronunciations are added.
    const bool domainOnly = tuning_.domainWeight >= 1.0f;
    const VoiceFiles voice = voiceFiles(model);

    // A MAP-adapted model from the voice profile replaces the stock acoustic model, and an MLLR
    // transform is added below when present.
    std::vector<std::string> options{"-hmm",
                                     voice.acousticModel.value_or(model.acousticModel),
                                     "-dict",
                                     domainOnly ? model.domainWordsDictionary : model.dictionary,
                                     "-vad_postspeech",
                                     std::to_string(tuning_.postSpeechFrames),
                                     "-lw",
                                     std::to_string(tuning_.languageWeight),
                                     "-fwdflat",
                                     tuning_.finalPasses ? "yes" : "no",
                                     "-bestpath",
                                     tuning_.finalPasses ? "yes" : "no"};
    if (voice.transform) options.insert(options.end(), {"-mllr", *voice.transform});
    options.insert(options.end(), tuning_.extraOptions.begin(), tuning_.extraOptions.end());
    // Quiet unless a bench run asks for the decoder's log.
    if (std::find(options.begin(), options.end(), "-logfn") == options.end())
        options.insert(options.end(), {"-logfn", "/dev/null"});
    // argv points into the strings held by options, so options must not change between here and
    // the parse.
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    // The last argument is strict mode, so an unknown name in extraOptions makes the parse fail
    // and raises the permanent error.
    handles_->config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE);
    if (!handles_->config) throw DecoderError("The speech recognizer cannot be configured.", true);
    handles_->decoder = ps_init(handles_->config);
    if (!handles_->decoder)
        throw DecoderError("The speech model is broken: " + model.acousticModel, true);
    ps_decoder_t* ps = handles_->decoder;

    if (!domainOnly) {
        // The domain's pronunciations are added on top of the stock dictionary. Passing FALSE
        // skips refreshing a search, because the search is only set up below.
        for (const Pronunciation& addition : readDictionary(model.domainDictionary)) {
            if (ps_add_word(ps, addition.word.c_str(), addition.phones.c_str(), FALSE) < 0)
                throw DecoderError("The speech model is broken: " + model.domainDictionary, true);
        }
    }

    NgramPtr domain =
        readLanguageModel(handles_->config, model.domainLanguageModel, ps_get_logmath(ps));
    NgramPtr used;
    if (domainOnly) {
        used = std::move(domain);
    } else {
        NgramPtr stock =
            readLanguageModel(handles_->config, model.stockLanguageModel, ps_get_logmath(ps));
        ngram_model_t* models[] = {stock.get(), domain.get()};
        char stockName[] = "stock";
        char domainName[] = "domain";
        char* names[] = {stockName, domainName};
        // The interpolation weights sum to 1. For example, a domainWeight of 0.3 gives the stock
        // model 0.7 and the domain model 0.3.
        const float32 weights[] = {1.0f - tuning_.domainWeight, tuning_.domainWeight};
        // The set takes over both models.
        used.reset(ngram_model_set_init(handles_->config, models, names, weights, 2));
        if (!used)
            throw DecoderError("The speech model is broken: the language models do not combine.",
                               true);
        // The pointers are released only after the set was built. If building it fails, both
        // unique_ptrs still free their models when the throw unwinds.
        stock.release();
        domain.release();
    }
    // Adding the model under a name does not select it, so the search must also be switched to
    // that name.
    if (ps_set_lm(ps, "scripture", used.get()) < 0 || ps_set_search(ps, "scripture") < 0)
        throw DecoderError("The speech recognizer cannot use its language model.", true);
    // An utterance is opened here so that the first block fed can be processed at once.
    if (ps_start_utt(ps) < 0) throw DecoderError("The speech recognizer cannot start.", false);
}

SphinxDecoder::~SphinxDecoder() = default;

// block_ carries a short block across calls, so the decoder only ever receives full 1024-sample
// blocks, apart from the last one that finish flushes.
void SphinxDecoder::feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out) {
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), kBlock - block_.size());
        for (std::int16_t sample : samples.first(take)) {
            // A xorshift generator: cheap, and the same noise every run.
            noiseState_ ^= noiseState_ << 13;
            noiseState_ ^= noiseState_ >> 17;
            noiseState_ ^= noiseState_ << 5;
            // The envelope jumps up to a loud sample and then decays with each sample, so the
            // noise follows the recent peak.
            envelope_ = std::max(float(std::abs(int(sample))), envelope_ * kEnvelopeDecay);
            // For example, with an envelope of 10000 and noiseShare 0.05, the peak is 500 and the
            // noise is uniform over -500..500. In silence the envelope decays until noiseFloor
            // (30) takes over, giving 61 possible values from -30 to 30.
            const int peak = std::max(tuning_.noiseFloor, int(tuning_.noiseShare * envelope_));
            const int noise = int(noiseState_ % std::uint32_t(2 * peak + 1)) - peak;
            // The clamp keeps a loud sample plus noise from wrapping around in 16 bits.
            block_.push_back(std::int16_t(std::clamp(int(sample) + noise, -32768, 32767)));
        }
        samples = samples.subspan(take);
        if (block_.size() == kBlock) {
            process(block_, out);
            block_.clear();
        }
    }
}

// The leftover short block is decoded before the utterance ends, and the decoder is left in a
// fresh utterance, ready for more feeding.
void SphinxDecoder::finish(std::vector<Hypothesis>& out) {
    if (!block_.empty()) process(block_, out);
    block_.clear();
    endUtterance(out);
}

void SphinxDecoder::process(std::span<const std::int16_t> block, std::vector<Hypothesis>& out) {
    ps_decoder_t* ps = handles_->decoder;
    if (ps_process_raw(ps, block.data(), block.size(), FALSE, FALSE) < 0)
        throw DecoderError("The speech recognizer failed on its input.", false);
    // The count is raised after decoding, so seconds() gives the end of this block.
    samplesFed_ += block.size();
    const bool inSpeech = ps_get_in_speech(ps);
    // Entering speech resets the partial tracking, so that nothing from the previous utterance is
    // compared or reported again.
    if (inSpeech && !inUtterance_) {
        inUtterance_ = true;
        lastHypothesis_.clear();
        lastReported_.clear();
        lastChangeAt_ = samplesFed_;
    }
    if (!inUtterance_) return;
    // Voice activity has ended, so the utterance is closed and reported as final.
    if (!inSpeech) {
        endUtterance(out);
        return;
    }
    std::string hypothesis = currentHypothesis();
    // Each change restarts the clock. With stablePartialSeconds at 0.25 (4000 samples), a
    // hypothesis is reported at the fourth block after its last change (4096 samples). It is
    // reported only once, because lastReported_ keeps it.
    if (hypothesis != lastHypothesis_) {
        lastHypothesis_ = std::move(hypothesis);
        lastChangeAt_ = samplesFed_;
    } else if (!lastHypothesis_.empty() && lastHypothesis_ != lastReported_ &&
               double(samplesFed_ - lastChangeAt_) / kSampleRate >= tuning_.stablePartialSeconds) {
        lastReported_ = lastHypothesis_;
        out.push_back({lastHypothesis_, false, seconds()});
    }
}

// The utterance is ended even when none was under way, because the decoder always has one open. A
// final is emitted only for an utterance that was reported as started and gave words.
void SphinxDecoder::endUtterance(std::vector<Hypothesis>& out) {
    ps_decoder_t* ps = handles_->decoder;
    if (ps_end_utt(ps) < 0)
        throw DecoderError("The speech recognizer failed to finish an utterance.", false);
    if (inUtterance_) {
        std::string words = currentHypothesis();
        if (!words.empty()) out.push_back({std::move(words), true, seconds()});
    }
    inUtterance_ = false;
    lastHypothesis_.clear();
    lastReported_.clear();
    if (ps_start_utt(ps) < 0) throw DecoderError("The speech recognizer cannot start.", false);
}

std::string SphinxDecoder::currentHypothesis() const {
    int32 score = 0;
    // The score is ignored, and a null hypothesis becomes the empty string.
    const char* words = ps_get_hyp(handles_->decoder, &score);
    return words ? words : "";
}

// Words the decoder's dictionary lacks are skipped. Each pronunciation string from ps_lookup_word
// is split on spaces and then freed with ckd_free.
std::vector<std::string> SphinxDecoder::phonesOf(const std::string& words) const {
    std::vector<std::string> phones;
    std::istringstream wordList(words);
    for (std::string word; wordList >> word;) {
        char* pronunciation = ps_lookup_word(handles_->decoder, word.c_str());
        if (!pronunciation) continue;
        std::istringstream phoneList(pronunciation);
        for (std::string phone; phoneList >> phone;) phones.push_back(std::move(phone));
        ckd_free(pronunciation);
    }
    return phones;
}

}  // namespace speech
