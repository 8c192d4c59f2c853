#pragma once

#include "devservice/store/books.h"
#include "devservice/store/database.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace devservice {

// Reads the King James text through Debian's `bible` program into storage,
// once: later starts find it there.
void loadBibleIfMissing(Database& db, const std::string& program);

struct Passage {
    std::string ref;   // canonical form
    std::string text;  // the verses joined by a space
};

// Nothing when any verse of the reference is not in the text.
std::optional<Passage> findPassage(Database& db, const Reference& ref);

// Up to eight {"ref", "preview"} answers: by reference prefix first
// ("jo", "John 3", "John 3:1"), else by words of the text.
nlohmann::ordered_json suggestPassages(Database& db, const std::string& query);

}  // namespace devservice
