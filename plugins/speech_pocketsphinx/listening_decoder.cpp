/*
 * Feeds the same samples to a general decoder and, when tuning sets domainAgreement, to a second
 * one built with a domain weight of 1 and paired with the reference grammar. After each feed or
 * finish, merge moves every general hypothesis to the output. For each general final, it looks for
 * a domain final ending within 0.05 seconds, and when that one's words differ, form a sentence of
 * the grammar and have close phones, they replace the general words. Hypotheses from the domain
 * decoder are never output themselves.
 */
#include "plugins/speech_pocketsphinx/listening_decoder.h"

#include "plugins/speech_pocketsphinx/edit_distance.h"

#include <algorithm>
#include <cmath>

namespace speech {

namespace {

DecoderTuning domainOnly(DecoderTuning tuning) {
    tuning.domainWeight = 1.0f;
    return tuning;
}

// Both decoders cut the same audio alike, so their finals end together.
constexpr double kSameEnd = 0.05;

}  // namespace

ListeningDecoder::ListeningDecoder(const SpeechModel& model, DecoderTuning tuning)
    : tuning_(tuning), general_(model, tuning) {
    // Without domainAgreement both optionals stay empty; domainHeard_ then never fills, so merge
    // never reaches grammar_.
    if (!tuning_.domainAgreement) return;
    domain_.emplace(model, domainOnly(tuning));
    grammar_.emplace(model.domainGrammar);
}

void ListeningDecoder::feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out) {
    general_.feed(samples, generalHeard_);
    if (domain_) domain_->feed(samples, domainHeard_);
    merge(out);
}

void ListeningDecoder::finish(std::vector<Hypothesis>& out) {
    general_.finish(generalHeard_);
    if (domain_) domain_->finish(domainHeard_);
    merge(out);
}

bool ListeningDecoder::agree(const std::string& general, const std::string& domain) const {
    const std::vector<std::string> narrow = general_.phonesOf(domain);
    if (narrow.empty()) return false;
    const double changed = double(editDistance(general_.phonesOf(general), narrow));
    // Accepts when the phone edit distance is at most domainAgreement times the length of the
    // domain phones: with 0.3 and 20 phones, up to 6 edits pass.
    return changed <= *tuning_.domainAgreement * double(narrow.size());
}

void ListeningDecoder::merge(std::vector<Hypothesis>& out) {
    for (Hypothesis& heard : generalHeard_) {
        if (heard.final) {
            const auto narrow =
                std::find_if(domainHeard_.begin(), domainHeard_.end(), [&](const Hypothesis& h) {
                    return h.final && std::abs(h.endSeconds - heard.endSeconds) <= kSameEnd;
                });
            if (narrow != domainHeard_.end() && narrow->words != heard.words &&
                grammar_->accepts(narrow->words) && agree(heard.words, narrow->words))
                heard.words = narrow->words;
        }
        out.push_back(std::move(heard));
    }
    // Domain hypotheses left unmatched are discarded here, so matches are only looked for within
    // the same call.
    generalHeard_.clear();
    domainHeard_.clear();
}

}  // namespace speech
