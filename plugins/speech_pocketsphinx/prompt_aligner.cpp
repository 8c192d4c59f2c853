#include "plugins/speech_pocketsphinx/prompt_aligner.h"

#include "plugins/speech_pocketsphinx/pronunciations.h"

#include <pocketsphinx.h>

#include <sstream>

namespace speech {

namespace {

// A sentence read right fits each 10 ms frame at most this much worse than a
// free run of plain phones does, in PocketSphinx's log units. Measured on the
// training sentences in flite and three espeak-ng voices: read right, 9 or
// less; another sentence read, 16 or more, or no fit at all. Only sentences
// that sound almost alike ("Colossians two six" for "Philippians one six")
// come between.
constexpr double kWorstFit = 12;

std::string grammarOf(const std::string& rule) {
    return "#JSGF V1.0;\ngrammar prompt;\npublic <sentence> = " + rule + ";\n";
}

}  // namespace

struct PromptAligner::Handles {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Handles() {
        if (decoder) ps_free(decoder);
        if (config) cmd_ln_free_r(config);
    }
};

PromptAligner::PromptAligner(const SpeechModel& model)
    : handles_(std::make_unique<Handles>()),
      pronunciations_(firstPronunciations({model.dictionary, model.domainDictionary})) {
    // A prompt's words are added to the small dictionary as they come.
    const std::string dictionary = model.domainWordsDictionary;
    std::vector<std::string> options{"-hmm",   model.acousticModel, "-dict", dictionary,
                                     "-logfn", "/dev/null",
                                     // Context-independent phones: as telling as triphones, and far quicker.
                                     "-allphone_ci", "yes"};
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    handles_->config = cmd_ln_parse_r(nullptr, ps_args(), int32(argv.size()), argv.data(), TRUE);
    if (handles_->config) handles_->decoder = ps_init(handles_->config);
    if (!handles_->decoder || ps_set_allphone(handles_->decoder, "phones", nullptr) < 0)
        throw DecoderError("The speech model is broken: " + model.acousticModel, true);
}

PromptAligner::~PromptAligner() = default;

std::string PromptAligner::known(const std::string& words) {
    std::istringstream in(words);
    std::string said;
    for (std::string word; in >> word;) {
        for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!ps_lookup_word(handles_->decoder, word.c_str())) {
            const auto pronunciation = pronunciations_.find(word);
            if (pronunciation == pronunciations_.end())
                throw DecoderError("The recognizer does not know the word “" + word + "”.", false);
            ps_add_word(handles_->decoder, word.c_str(), pronunciation->second.c_str(), FALSE);
        }
        said += (said.empty() ? "" : " ") + word;
    }
    return said;
}

PromptAligner::Decoded PromptAligner::decode(const char* search,
                                             std::span<const std::int16_t> samples) {
    ps_decoder_t* ps = handles_->decoder;
    Decoded result;
    if (ps_set_search(ps, search) < 0 || ps_start_utt(ps) < 0) return result;
    ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(ps);
    int32 score = 0;
    result.complete = ps_get_hyp(ps, &score) != nullptr;
    result.frames = ps_get_n_frames(ps);
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        result.acousticScore += acoustic;
    }
    return result;
}

bool PromptAligner::says(std::span<const std::int16_t> samples, const std::string& words) {
    const std::string sentence = known(words);
    if (sentence.empty() || samples.empty()) return false;
    if (ps_set_jsgf_string(handles_->decoder, "forced", grammarOf(sentence).c_str()) < 0) return false;
    const Decoded forced = decode("forced", samples);
    if (!forced.complete || forced.frames == 0) return false;
    const Decoded phones = decode("phones", samples);
    return double(phones.acousticScore - forced.acousticScore) / forced.frames <= kWorstFit;
}

}  // namespace speech
