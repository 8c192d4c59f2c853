// Reads one text per line and answers each with one JSON value, using the
// same scripture functions as the studio, so support can see exactly what
// the studio makes of an operator's or a recognizer's text.

#include "app/scripture/books.h"
#include "app/scripture/reference.h"
#include "app/scripture/spoken.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
using Mode = std::function<Json(const QString&)>;

Json text(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

const std::map<std::string, Mode>& modes() {
    static const std::map<std::string, Mode> all{
        {"parse",
         [](const QString& line) {
             const auto ref = scripture::parseScriptureRef(line);
             if (!ref) return Json(nullptr);
             return Json{{"book", ref->book.toStdString()},
                         {"chapter", ref->chapter},
                         {"verse", ref->verse},
                         {"verseEnd", ref->verseEnd}};
         }},
        {"next", [](const QString& line) { return text(scripture::nextVerseRef(line)); }},
        {"previous", [](const QString& line) { return text(scripture::previousVerseRef(line)); }},
        {"spoken", [](const QString& line) { return text(scripture::parseSpokenReference(line)); }},
        // "LIVE<TAB>TRANSCRIPT": the verse a spoken step leads to from the live one.
        {"step",
         [](const QString& line) {
             const QStringList parts = line.split(u'\t');
             return parts.size() == 2 ? text(scripture::spokenStep(parts[1], parts[0])) : Json(nullptr);
         }},
        {"books",
         [](const QString& line) {
             Json books = Json::array();
             for (const QString& book : scripture::matchBooks(line))
                 books.push_back(book.toStdString());
             return books;
         }},
        {"complete",
         [](const QString& line) {
             const auto completion = scripture::inferBookCompletion(line);
             if (!completion) return Json(nullptr);
             return Json{{"isUnique", completion->isUnique},
                         {"suffix", completion->suffix.toStdString()},
                         {"completedQuery", completion->completedQuery.toStdString()}};
         }},
    };
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const auto mode = argc == 2 ? modes().find(argv[1]) : modes().end();
    if (mode == modes().end()) {
        std::cerr << "usage: veltrane_scripture parse|next|previous|spoken|books|complete"
                     " < lines\n";
        return 2;
    }
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const Json answer = mode->second(QString::fromStdString(line));
        // Flushed per line so that the tool can answer a person typing.
        std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n'
                  << std::flush;
    }
    return 0;
}
