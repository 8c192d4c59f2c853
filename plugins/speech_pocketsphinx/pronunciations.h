#pragma once

#include <map>
#include <string>
#include <vector>

namespace speech {

// One line of a PocketSphinx dictionary: "deuteronomy(2) D Y UW T ER ...".
struct Pronunciation {
    std::string word;  // with "(2)" on a further pronunciation
    std::string phones;
};

// Every pronunciation in a dictionary file, in its order. Raises
// DecoderError, permanent, when the file cannot be read.
std::vector<Pronunciation> readDictionary(const std::string& path);

// The first pronunciation of each word in the dictionaries, an earlier
// dictionary's before a later one's.
std::map<std::string, std::string> firstPronunciations(const std::vector<std::string>& paths);

}  // namespace speech
