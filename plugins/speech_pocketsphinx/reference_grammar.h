#pragma once

#include <string>
#include <vector>

namespace speech {

// The grammar of one spoken reference ("turn with me to john chapter three
// verse sixteen"), read from a JSGF file, as a machine of states over words.
class ReferenceGrammar {
public:
    // Raises DecoderError, permanent, when the file is not a grammar.
    explicit ReferenceGrammar(const std::string& path);

    // Whether the words, separated by spaces, are one sentence of the grammar.
    bool accepts(const std::string& words) const;

private:
    struct State {
        std::vector<std::pair<std::string, int>> arcs;  // word, next state
        std::vector<int> silent;                        // next states without a word
    };
    // The given states and those they reach without a word.
    std::vector<bool> closure(std::vector<bool> states) const;

    std::vector<State> states_;
    int start_ = 0;
    int final_ = 0;
};

}  // namespace speech
