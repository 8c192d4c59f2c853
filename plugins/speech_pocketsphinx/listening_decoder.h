#pragma once

#include "plugins/speech_pocketsphinx/reference_grammar.h"
#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <optional>

namespace speech {

// What the recognizer listens with: the general decoder, which hears any
// speech, beside one that knows only how passages are named. At the end of an
// utterance the second one's words win when they are one spoken reference and
// sound nearly like the general one's: the general model, drawn to everyday
// words, often mishears book names and numbers ("the lessons three twenty
// three" for "colossians three twenty three"), while the narrow one forces
// everything it hears into references, which sound nothing like what the
// general one heard in ordinary speech, or come with pieces of it before them.
class ListeningDecoder {
public:
    // Raises DecoderError, permanent, when a model file is missing or broken.
    explicit ListeningDecoder(const SpeechModel& model, DecoderTuning tuning = {});

    // As SphinxDecoder's: stable partials of the general decoder, and finals.
    void feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out);
    void finish(std::vector<Hypothesis>& out);
    double seconds() const { return general_.seconds(); }

private:
    void merge(std::vector<Hypothesis>& out);
    bool agree(const std::string& general, const std::string& domain) const;

    DecoderTuning tuning_;
    SphinxDecoder general_;
    std::optional<SphinxDecoder> domain_;
    std::optional<ReferenceGrammar> grammar_;
    std::vector<Hypothesis> generalHeard_;
    std::vector<Hypothesis> domainHeard_;
};

}  // namespace speech
