// Writes the scripture tables the recognizer is tuned to as one JSON object:
// the spoken book names, the number words and the chapter counts. The
// language model is built from this, so it can never drift from the parser.

#include "app/scripture/canon.h"
#include "app/scripture/spoken.h"
#include "app/scripture/spoken_numbers.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: speech_vocabulary OUTPUT.json\n";
        return 2;
    }
    nlohmann::ordered_json books = nlohmann::ordered_json::object();
    for (auto it = scripture::spokenBooks().cbegin(); it != scripture::spokenBooks().cend(); ++it)
        books[it.key().toStdString()] = it.value().toStdString();
    nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
    for (auto it = scripture::numberWords().cbegin(); it != scripture::numberWords().cend(); ++it)
        numbers[it.key().toStdString()] = it.value();
    nlohmann::ordered_json chapters = nlohmann::ordered_json::object();
    for (const QString& book : scripture::canonicalBooks())
        chapters[book.toStdString()] = scripture::chapterVerseCounts().value(book);
    std::ofstream out(argv[1]);
    out << nlohmann::ordered_json{{"books", books}, {"numbers", numbers}, {"verseCounts", chapters}}
        << '\n';
    return out.good() ? 0 : 1;
}
