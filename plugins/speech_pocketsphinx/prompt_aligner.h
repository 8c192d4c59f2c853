#pragma once

#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

namespace speech {

// Tells whether a recording says a given sentence: the sentence is forced
// onto the audio as a one-path grammar, and must both fit to its end and
// explain the audio nearly as well as a free run of phones does. A sentence
// read wrongly, or a cough, fails one or the other.
// Not shared between threads.
class PromptAligner {
public:
    // Raises DecoderError, permanent, when a model file is missing or broken.
    explicit PromptAligner(const SpeechModel& model);
    ~PromptAligner();
    PromptAligner(const PromptAligner&) = delete;
    PromptAligner& operator=(const PromptAligner&) = delete;

    // Raises DecoderError, not permanent, for a word the recognizer cannot say.
    bool says(std::span<const std::int16_t> samples, const std::string& words);

private:
    struct Decoded {
        bool complete = false;
        long acousticScore = 0;
        int frames = 0;
    };
    Decoded decode(const char* search, std::span<const std::int16_t> samples);
    std::string known(const std::string& words);

    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::map<std::string, std::string> pronunciations_;
};

}  // namespace speech
