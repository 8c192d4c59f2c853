/*
 * Loads the Bible text into the database once, by running an external reader and parsing each
 * output line into a verse row. From that table it answers passage lookups and search-as-you-type
 * suggestions. loadBibleIfMissing fills bible_verses in one transaction, then rebuilds the
 * bible_words full-text index. findPassage joins a verse range into one text. suggestPassages
 * tries the query as a reference first and falls back to a word search, with at most eight
 * suggestions from either.
 */
#include "devservice/store/bible.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <stdexcept>

// Passed to posix_spawn so the reader inherits this process's environment.
extern char** environ;

namespace devservice {

namespace {
constexpr int kSuggestionLimit = 8;

bool bibleLoaded(Database& db) {
    auto s = db.prepare("SELECT count(*) FROM bible_verses");
    return s.step() && s.integer(0) > 0;
}

// Runs the reader with a fixed argument list (no shell) and hands each
// output line to `onLine`.
template <class OnLine>
void readProgram(const std::string& program, OnLine onLine) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdin is /dev/null, stdout is the pipe's write end, and the read end is
    // closed.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string a0 = program, a1 = "-f", a2 = "Gen1:1-Rev22:21";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise the pipe keeps a writer and the read loop
    // never sees EOF.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot run " + program + " (install Debian's bible-kjv)");
    }
    FILE* out = fdopen(fds[0], "r");
    std::string line;
    // Reads byte by byte, handing each newline-ended line to onLine. A final line without a
    // newline is still delivered below.
    for (int c; (c = std::fgetc(out)) != EOF;) {
        if (c == '\n') {
            onLine(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) onLine(line);
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    // A nonzero exit or death by signal throws, which rolls back the loading transaction.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed");
}

// Texts over 160 bytes are cut at the last space at or before position 157, or at 157 if there is
// none, then an ellipsis is added. Example: a 200-byte verse with its last early space at 150
// keeps 150 bytes.
std::string preview(const std::string& text) {
    if (text.size() <= 160) return text;
    auto cut = text.rfind(' ', 157);
    return text.substr(0, cut == std::string::npos ? 157 : cut) + "…";
}

nlohmann::ordered_json suggestion(const std::string& ref, const std::string& text) {
    return {{"ref", ref}, {"preview", preview(text)}};
}

// "3 : 16" and "3:16" alike; only digits and colons may remain.
std::optional<std::string> chapterVersePrefix(const std::string& rest) {
    std::string out;
    for (char c : rest) {
        if (c == ' ') continue;
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ':') return std::nullopt;
        out.push_back(c);
    }
    // More than one colon is refused, so "3:16:2" gives nothing. An empty result means no number
    // was typed.
    if (std::count(out.begin(), out.end(), ':') > 1) return std::nullopt;
    return out;
}

void suggestByReference(Database& db, const std::string& query, nlohmann::ordered_json& out) {
    // A full reference with a verse range yields only that passage, or nothing if any verse in it
    // is missing.
    if (auto ref = parseReference(query); ref && ref->verseEnd > ref->verse) {
        if (auto passage = findPassage(db, *ref))
            out.push_back(suggestion(passage->ref, passage->text));
        return;
    }
    // The lazy book part leaves a trailing number run to group 2, so "1 John 3" splits into "1
    // John" and "3".
    static const std::regex split(R"(^(.+?)(?:\s+(\d[\d\s:]*))?$)");
    std::smatch m;
    if (!std::regex_match(query, m, split)) return;
    const auto rest = chapterVersePrefix(m[2].str());
    if (!rest) return;
    for (int book : matchBooks(m[1].str())) {
        if (static_cast<int>(out.size()) >= kSuggestionLimit) break;
        const std::string prefix =
            canonicalBookNames()[book] + " " + (rest->empty() ? "1:1" : *rest);
        // A bare chapter matches its verses ("John 3" → John 3:…), not John 30.
        const bool bareChapter = !rest->empty() && rest->find(':') == std::string::npos;
        auto s = db.prepare(
            "SELECT ref, text FROM bible_verses WHERE book = ? AND (ref = ? OR substr(ref, 1, "
            "length(?)) = ?) "
            "ORDER BY chapter, verse LIMIT ?");
        // "John 3" matches on "John 3:", so John 3:1 qualifies but John 30:1 does not. "John 3:1"
        // matches 3:1 itself and 3:10 to 3:19.
        const std::string like = bareChapter ? prefix + ":" : prefix;
        s.bindAll(book, prefix, like, like,
                  rest->empty() ? 1 : kSuggestionLimit - static_cast<int>(out.size()));
        while (s.step()) out.push_back(suggestion(s.text(0), s.text(1)));
    }
}

// Alphanumeric runs become quoted terms, and the final '*' makes the last one a prefix: "love thy
// nei" becomes "love" "thy" "nei"*. Matches are ordered by rank.
void suggestByWords(Database& db, const std::string& query, nlohmann::ordered_json& out) {
    // Each word is quoted, so nothing typed is read as search syntax.
    std::string match;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!match.empty()) match += ' ';
        match += '"' + word + '"';
        word.clear();
    };
    for (unsigned char c : query) {
        if (std::isalnum(c))
            word.push_back(static_cast<char>(c));
        else
            flush();
    }
    flush();
    if (match.empty()) return;
    match += '*';
    auto s = db.prepare(
        "SELECT bible_verses.ref, bible_verses.text FROM bible_words JOIN bible_verses ON "
        "bible_verses.rowid = bible_words.rowid "
        "WHERE bible_words MATCH ? ORDER BY rank LIMIT ?");
    s.bindAll(match, kSuggestionLimit);
    while (s.step()) out.push_back(suggestion(s.text(0), s.text(1)));
}
}  // namespace

// Returns at once if any verse row exists. A failed load leaves the table empty, so the next start
// tries again.
void loadBibleIfMissing(Database& db, const std::string& program) {
    {
        auto guard = db.lock();
        if (bibleLoaded(db)) return;
    }
    db.transaction([&] {
        auto insert = db.prepare(
            "INSERT INTO bible_verses (book, chapter, verse, ref, text) VALUES (?, ?, ?, ?, ?)");
        // The line must hold an abbreviation joined to chapter:verse, then one space, then the
        // text; other lines are skipped.
        static const std::regex line(R"(^(\S+?)(\d+):(\d+) (.*)$)");
        int book = -1;
        int count = 0;
        std::string abbreviation;
        readProgram(program, [&](const std::string& text) {
            std::smatch m;
            if (!std::regex_match(text, m, line)) return;
            // The reader names books by its own abbreviations, in canon order.
            if (m[1].str() != abbreviation) {
                abbreviation = m[1].str();
                // The book index advances on each new abbreviation, so books must arrive
                // contiguously.
                if (++book >= 66) throw std::runtime_error("the Bible text has more than 66 books");
            }
            const int chapter = std::stoi(m[2].str());
            const int verse = std::stoi(m[3].str());
            const std::string ref =
                canonicalBookNames()[book] + " " + m[2].str() + ":" + m[3].str();
            insert.bindAll(book, chapter, verse, ref, m[4].str());
            insert.run();
            ++count;
        });
        // Requires the 66th book (index 65) and at least 31000 verses; otherwise the whole load is
        // rolled back.
        if (book != 65 || count < 31000)
            throw std::runtime_error("the Bible text read from " + program + " is incomplete");
        // Rebuilds the full-text index from the verses just inserted.
        db.exec("INSERT INTO bible_words(bible_words) VALUES('rebuild')");
    });
}

std::optional<Passage> findPassage(Database& db, const Reference& ref) {
    auto guard = db.lock();
    auto s = db.prepare(
        "SELECT text FROM bible_verses WHERE book = ? AND chapter = ? AND verse BETWEEN ? AND ? "
        "ORDER BY verse");
    s.bindAll(ref.book, ref.chapter, ref.verse, ref.verseEnd);
    Passage passage{ref.canonical(), {}};
    int verses = 0;
    while (s.step()) {
        if (verses++) passage.text += ' ';
        passage.text += s.text(0);
    }
    // Every verse in the range must exist: John 3:16-18 needs exactly 3 rows, or the result is
    // empty.
    if (verses != ref.verseEnd - ref.verse + 1) return std::nullopt;
    return passage;
}

nlohmann::ordered_json suggestPassages(Database& db, const std::string& query) {
    const std::string q = collapseBlanks(query);
    auto out = nlohmann::ordered_json::array();
    if (q.empty()) return out;
    auto guard = db.lock();
    suggestByReference(db, q, out);
    // The word search runs only when the reference search gave nothing and the collapsed query is
    // at least 3 bytes long. One lock covers both searches.
    if (out.empty() && q.size() >= 3) suggestByWords(db, q, out);
    return out;
}

}  // namespace devservice
