/*
 * Turns typed book names and "Book C:V" references into book numbers. kBooks is the one table of
 * the 66 books in canon order, and each position is a book's number. aliasIndex builds a lookup
 * from every lower-cased name and alias to that number on first use. matchBooks normalizes what
 * was typed and returns an exact or compact alias hit first, then every book whose name starts
 * with it, with no duplicates. parseReference splits the text with a regex, keeps the first book
 * match and checks only the numbers' order.
 */
#include "devservice/store/books.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <unordered_map>

namespace devservice {

namespace {
struct Book {
    const char* name;
    // An empty list adds no alias keys, so "Job" and "Jude" are found only by their own names.
    const char* aliases;  // comma-separated, lower case
};

// Both loops below run i from 0 to 65, so the table must keep exactly 66 entries, and their order
// is the stored book number.
const Book kBooks[] = {
    {"Genesis", "gen,gn,ge"},
    {"Exodus", "ex,exo,exod"},
    {"Leviticus", "lev,le,lv"},
    {"Numbers", "num,nu,nm"},
    {"Deuteronomy", "deut,dt,de"},
    {"Joshua", "josh,jos"},
    {"Judges", "judg,jdg,jg"},
    {"Ruth", "ru"},
    {"1 Samuel", "1sam,1sa"},
    {"2 Samuel", "2sam,2sa"},
    {"1 Kings", "1kgs,1ki"},
    {"2 Kings", "2kgs,2ki"},
    {"1 Chronicles", "1chr,1ch"},
    {"2 Chronicles", "2chr,2ch"},
    {"Ezra", "ezr"},
    {"Nehemiah", "neh,ne"},
    {"Esther", "esth,est"},
    {"Job", ""},
    {"Psalms", "ps,psa,psalm"},
    {"Proverbs", "prov,pr,prv"},
    {"Ecclesiastes", "eccl,ecc,ec"},
    {"Song of Solomon", "song,sos,ss,song of songs"},
    {"Isaiah", "isa,is"},
    {"Jeremiah", "jer,je"},
    {"Lamentations", "lam,la"},
    {"Ezekiel", "ezek,eze,ezk"},
    {"Daniel", "dan,da,dn"},
    {"Hosea", "hos,ho"},
    {"Joel", "jl"},
    {"Amos", "am"},
    {"Obadiah", "obad,ob"},
    {"Jonah", "jon,jnh"},
    {"Micah", "mic,mi"},
    {"Nahum", "nah,na"},
    {"Habakkuk", "hab"},
    {"Zephaniah", "zeph,zep"},
    {"Haggai", "hag"},
    {"Zechariah", "zech,zec"},
    {"Malachi", "mal"},
    {"Matthew", "matt,mt,mat"},
    {"Mark", "mk,mr"},
    {"Luke", "lk,lu"},
    {"John", "jn,joh"},
    {"Acts", "ac"},
    {"Romans", "rom,ro"},
    {"1 Corinthians", "1cor,1co"},
    {"2 Corinthians", "2cor,2co"},
    {"Galatians", "gal,ga"},
    {"Ephesians", "eph"},
    {"Philippians", "phil,php"},
    {"Colossians", "col"},
    {"1 Thessalonians", "1thess,1th"},
    {"2 Thessalonians", "2thess,2th"},
    {"1 Timothy", "1tim,1ti"},
    {"2 Timothy", "2tim,2ti"},
    {"Titus", "tit,ti"},
    {"Philemon", "phlm,phm"},
    {"Hebrews", "heb"},
    {"James", "jas,jm"},
    {"1 Peter", "1pet,1pe"},
    {"2 Peter", "2pet,2pe"},
    {"1 John", "1john,1jn"},
    {"2 John", "2john,2jn"},
    {"3 John", "3john,3jn"},
    {"Jude", ""},
    {"Revelation", "rev,re,revelations"},
};

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// is undefined.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Only the ASCII space is removed; callers pass text that collapseBlanks has already reduced to
// single spaces.
std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

const std::unordered_map<std::string, int>& aliasIndex() {
    static const auto index = [] {
        std::unordered_map<std::string, int> map;
        // emplace keeps the first entry for a key, so an alias repeated later in the table cannot
        // take a key from an earlier book.
        for (int i = 0; i < 66; ++i) {
            map.emplace(lower(kBooks[i].name), i);
            std::string aliases = kBooks[i].aliases;
            size_t start = 0;
            while (start < aliases.size()) {
                size_t end = aliases.find(',', start);
                // The last alias has no trailing comma, so the end of the string closes it;
                // multi-word aliases such as "song of songs" stay whole.
                if (end == std::string::npos) end = aliases.size();
                map.emplace(aliases.substr(start, end - start), i);
                start = end + 1;
            }
        }
        return map;
    }();
    return index;
}

// "I Sam." loses its dot, becomes "i sam" and then "1 sam". "3rd John" becomes "3 john". Each
// pattern needs the trailing space, so "iii john" is not caught by "^i ".
std::string normalizeBook(const std::string& typed) {
    std::string n = typed;
    n.erase(std::remove(n.begin(), n.end(), '.'), n.end());
    n = collapseBlanks(lower(n));
    static const std::pair<std::regex, const char*> prefixes[] = {
        {std::regex("^iii "), "3 "}, {std::regex("^ii "), "2 "},  {std::regex("^i "), "1 "},
        {std::regex("^3rd "), "3 "}, {std::regex("^2nd "), "2 "}, {std::regex("^1st "), "1 "},
    };
    for (const auto& [pattern, replacement] : prefixes)
        n = std::regex_replace(n, pattern, replacement, std::regex_constants::format_first_only);
    return n;
}
}  // namespace

// blank is only set once out holds something, and it is only written out before the next
// non-blank, so leading and trailing runs vanish: "  John \t 3 " gives "John 3".
std::string collapseBlanks(const std::string& text) {
    std::string out;
    bool blank = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

const std::vector<std::string>& canonicalBookNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& book : kBooks) list.emplace_back(book.name);
        return list;
    }();
    return names;
}

// "jo" has no alias, so the prefix loop gives Joshua, Job, Joel, Jonah, John (5, 17, 28, 31, 42).
// "jn" hits John's alias and no prefix, giving [42].
std::vector<int> matchBooks(const std::string& typed) {
    const std::string n = normalizeBook(typed);
    if (n.empty()) return {};
    const std::string c = withoutSpaces(n);
    std::vector<int> found;
    auto add = [&](int book) {
        if (std::find(found.begin(), found.end(), book) == found.end()) found.push_back(book);
    };
    const auto& aliases = aliasIndex();
    // The compact form is tried only when the spaced form misses, so "1 jn" still reaches "1jn"
    // and 1 John.
    if (auto hit = aliases.find(n); hit != aliases.end())
        add(hit->second);
    else if (auto compact = aliases.find(c); compact != aliases.end())
        add(compact->second);
    for (int i = 0; i < 66; ++i) {
        const std::string b = lower(kBooks[i].name);
        const std::string bc = withoutSpaces(b);
        // rfind(x, 0) == 0 is a starts-with test. Comparing compact forms lets "1sa" match "1
        // samuel" through "1samuel".
        if (b.rfind(n, 0) == 0 || bc.rfind(c, 0) == 0) add(i);
    }
    return found;
}

// book must lie in 0..65, because it indexes the name list directly. {42,3,16,16} gives "John
// 3:16" and {42,3,16,18} gives "John 3:16-18".
std::string Reference::canonical() const {
    std::string text =
        canonicalBookNames()[book] + " " + std::to_string(chapter) + ":" + std::to_string(verse);
    if (verseEnd > verse) text += "-" + std::to_string(verseEnd);
    return text;
}

std::optional<Reference> parseReference(const std::string& text) {
    std::string t = collapseBlanks(text);
    // Each dash sequence is three bytes long, hence the replace length. The search restarts from
    // the front because every replace shortens the string.
    for (const char* dash : {"\xE2\x80\x93", "\xE2\x80\x94"})
        for (size_t at = t.find(dash); at != std::string::npos; at = t.find(dash))
            t.replace(at, 3, "-");
    // The lazy book group stops at the last blank before the chapter, so "1 John 3:16" yields "1
    // John". The chapter must follow a blank ("John3:16" fails). Capping each number at three
    // digits keeps stoi from overflowing.
    static const std::regex pattern(R"(^(.+?)\s+(\d{1,3})\s*:\s*(\d{1,3})(?:\s*-\s*(\d{1,3}))?$)");
    std::smatch m;
    if (!std::regex_match(t, m, pattern)) return std::nullopt;
    // An ambiguous name takes the first match: "jo 3:16" resolves to Joshua.
    const auto books = matchBooks(m[1].str());
    if (books.empty()) return std::nullopt;
    Reference ref{books.front(), std::stoi(m[2].str()), std::stoi(m[3].str()), 0};
    // Without an end the range is one verse, so canonical prints no dash.
    ref.verseEnd = m[4].matched ? std::stoi(m[4].str()) : ref.verse;
    // Chapter or verse 0 is rejected, and so is a reversed range such as "John 3:18-16"; whether
    // the verses exist is not checked here.
    if (ref.chapter < 1 || ref.verse < 1 || ref.verseEnd < ref.verse) return std::nullopt;
    return ref;
}

}  // namespace devservice
