#pragma once

#include <optional>
#include <string>
#include <vector>

namespace devservice {

// The 66 books in canon order; the index is the book's number in storage.
const std::vector<std::string>& canonicalBookNames();

// Books a typed name may mean, best first: a known abbreviation, then every
// book whose name starts with what was typed, in canon order.
std::vector<int> matchBooks(const std::string& typed);

struct Reference {
    int book = 0;
    int chapter = 0;
    int verse = 0;
    int verseEnd = 0;
    // "John 3:16", or "John 3:16-18" for a range.
    std::string canonical() const;
};

// Reads "Book C:V" or "Book C:V-E" (en and em dashes too, blanks free
// around the colon and dash). Only the form is checked here; whether the
// verses exist is for the text to say.
std::optional<Reference> parseReference(const std::string& text);

// Trimmed, with every run of blanks made one space.
std::string collapseBlanks(const std::string& text);

}  // namespace devservice
