/*
 * Reads a JSGF grammar through the sphinxbase library into a plain table of states, word arcs and
 * arcs with no word, then frees the library objects. accepts then follows all the states reachable
 * at once, word by word, widening each set through the arcs with no word. No further reading of
 * the file is needed.
 */
#include "plugins/speech_pocketsphinx/reference_grammar.h"

#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>
#include <sphinxbase/logmath.h>

#include <algorithm>
#include <sstream>

namespace speech {

ReferenceGrammar::ReferenceGrammar(const std::string& path) {
    // jsgf_read_file needs a logmath table to build its model.
    logmath_t* logmath = logmath_init(1.0001, 0, 0);
    fsg_model_t* fsg = logmath ? jsgf_read_file(path.c_str(), logmath, 1.0f) : nullptr;
    if (!fsg) {
        logmath_free(logmath);
        throw DecoderError("The speech model is broken: " + path + " is not a grammar.", true);
    }
    states_.resize(std::size_t(fsg_model_n_state(fsg)));
    for (int from = 0; from < fsg_model_n_state(fsg); ++from) {
        for (fsg_arciter_t* arc = fsg_model_arcs(fsg, from); arc; arc = fsg_arciter_next(arc)) {
            const fsg_link_t* link = fsg_arciter_get(arc);
            const int to = fsg_link_to_state(link);
            // A negative word id marks a link that consumes no word.
            if (fsg_link_wid(link) < 0)
                states_[from].silent.push_back(to);
            else
                states_[from].arcs.emplace_back(fsg_model_word_str(fsg, fsg_link_wid(link)), to);
        }
    }
    start_ = fsg_model_start_state(fsg);
    final_ = fsg_model_final_state(fsg);
    fsg_model_free(fsg);
    logmath_free(logmath);
}

// A worklist of states: each state is marked before it is pushed, so none is pushed twice and
// cycles of wordless arcs end.
std::vector<bool> ReferenceGrammar::closure(std::vector<bool> states) const {
    std::vector<int> pending;
    for (std::size_t s = 0; s < states.size(); ++s)
        if (states[s]) pending.push_back(int(s));
    while (!pending.empty()) {
        const int s = pending.back();
        pending.pop_back();
        for (int next : states_[s].silent)
            if (!states[next]) {
                states[next] = true;
                pending.push_back(next);
            }
    }
    return states;
}

bool ReferenceGrammar::accepts(const std::string& words) const {
    std::vector<bool> current(states_.size());
    current[start_] = true;
    current = closure(std::move(current));
    std::istringstream wordList(words);
    for (std::string word; wordList >> word;) {
        std::vector<bool> next(states_.size());
        for (std::size_t s = 0; s < states_.size(); ++s) {
            if (!current[s]) continue;
            for (const auto& [arcWord, to] : states_[s].arcs)
                if (arcWord == word) next[to] = true;
        }
        current = closure(std::move(next));
        // Stops as soon as no state is left, since no later word can bring one back.
        if (std::none_of(current.begin(), current.end(), [](bool b) { return b; })) return false;
    }
    // An empty string is accepted only when the final state is reachable from the start without a
    // word.
    return current[final_];
}

}  // namespace speech
