#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gstmedia {

struct Id3Chapter {
    std::chrono::milliseconds start;
    std::chrono::milliseconds end;
    std::u16string title;
};

struct Id3Fields {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::string year;  // four digits, or empty
    std::vector<Id3Chapter> chapters;
};

// An ID3v2.3 tag: the text frames, then a table of contents and one chapter
// frame per chapter (the ID3 chapter addendum), as podcast players read them.
std::vector<std::uint8_t> id3Tag(const Id3Fields& fields);

}  // namespace gstmedia
