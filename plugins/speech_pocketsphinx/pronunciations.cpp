/*
 * Reads PocketSphinx dictionary files as word and phone string pairs, and merges several of them
 * into a map holding one pronunciation for each word.
 */
#include "plugins/speech_pocketsphinx/pronunciations.h"

#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include <fstream>
#include <sstream>

namespace speech {

std::vector<Pronunciation> readDictionary(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw DecoderError("The speech model is missing: " + path + " was not found.", true);
    std::vector<Pronunciation> entries;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Pronunciation entry;
        // Blank lines are skipped.
        if (!(fields >> entry.word)) continue;
        // Everything after the word and its following whitespace, spaces included, is kept as the
        // phones.
        std::getline(fields >> std::ws, entry.phones);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::map<std::string, std::string> firstPronunciations(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> first;
    for (const std::string& path : paths) {
        for (Pronunciation& entry : readDictionary(path)) {
            // Entries such as "word(2)" are skipped, and emplace leaves an existing key alone, so
            // the first plain entry, in path order, wins.
            if (entry.word.find('(') == std::string::npos)
                first.emplace(std::move(entry.word), std::move(entry.phones));
        }
    }
    return first;
}

}  // namespace speech
