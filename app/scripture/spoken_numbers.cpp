/*
 * Reads the numbers of a spoken scripture reference from a recognizer's word tokens, in two
 * readings. plainNumbers takes each number word at its own value, joining only a tens word with a
 * following units word. hundredsNumbers composes hundreds the way they are spoken: "one hundred
 * nineteen", "one nineteen", "one oh five", "a hundred three". Both fill at most three
 * SpokenNumbers slots and step over tokens they cannot read. numberRun bounds how many leading
 * tokens belong to the reference, and saysHundreds tells the caller when the hundreds reading is
 * plainly meant. Every word lookup goes through one static table keyed by view.
 */
#include "app/scripture/spoken_numbers.h"

#include "app/scripture/lex.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace scripture {
namespace {

struct NumberWord {
    QStringView word;
    int value;
};

// "oh" and "o" are zero words so that "one oh five" can be read. Only the words below twenty and
// the tens from twenty up are listed; every larger value is composed from these by the readers
// below.
constexpr NumberWord numberWordTable[] = {
    {u"zero", 0},      {u"oh", 0},        {u"o", 0},          {u"one", 1},
    {u"two", 2},       {u"three", 3},     {u"four", 4},       {u"five", 5},
    {u"six", 6},       {u"seven", 7},     {u"eight", 8},      {u"nine", 9},
    {u"ten", 10},      {u"eleven", 11},   {u"twelve", 12},    {u"thirteen", 13},
    {u"fourteen", 14}, {u"fifteen", 15},  {u"sixteen", 16},   {u"seventeen", 17},
    {u"eighteen", 18}, {u"nineteen", 19}, {u"twenty", 20},    {u"thirty", 30},
    {u"forty", 40},    {u"fifty", 50},    {u"sixty", 60},     {u"seventy", 70},
    {u"eighty", 80},   {u"ninety", 90},
};

// Lookups by view, so that reading a transcript's words allocates nothing.
std::optional<int> numberWordValue(QStringView word) {
    // Built once, on the first call. The keys view the table's string literals, which last for the
    // whole program.
    static const QHash<QStringView, int> values = [] {
        QHash<QStringView, int> byWord;
        for (const NumberWord& entry : numberWordTable) byWord.insert(entry.word, entry.value);
        return byWord;
    }();
    const auto it = values.constFind(word);
    return it == values.cend() ? std::nullopt : std::optional<int>(*it);
}

// The range is inclusive at both ends. A word that is not a number word is never in any range.
bool valueIn(QStringView word, int from, int to) {
    const auto value = numberWordValue(word);
    return value && *value >= from && *value <= to;
}

// True for twenty through ninety only. "ten" fails the bound of twenty and is read as a teen word
// instead.
bool isTensWord(QStringView word) {
    const auto value = numberWordValue(word);
    return value && *value >= 20 && *value % 10 == 0;
}
bool isUnitsWord(QStringView word) { return valueIn(word, 1, 9); }
bool isTeenWord(QStringView word) { return valueIn(word, 10, 19); }
// Matches "zero", "oh" and "o", which all have the value 0.
bool isZeroWord(QStringView word) { return valueIn(word, 0, 0); }

bool isDigits(QStringView token) {
    // The empty check is needed because all_of is true on an empty range.
    return !token.isEmpty() && std::all_of(token.begin(), token.end(), lex::isDigit);
}

// A number under a hundred spoken from `i` on ("seven", "nineteen", "forty
// two"), and how many tokens it took.
std::optional<std::pair<qint64, std::size_t>> underHundred(std::span<const QStringView> tokens,
                                                           std::size_t i) {
    // Past the end there is nothing to read, and the caller consumes no tokens.
    if (i >= tokens.size()) return std::nullopt;
    // A tens word takes a following units word with it. "forty two" gives {42, 2}. "forty eleven"
    // gives {40, 1}, because a teen word never joins a tens word.
    if (isTensWord(tokens[i])) {
        const bool units = i + 1 < tokens.size() && isUnitsWord(tokens[i + 1]);
        return std::pair{*numberWordValue(tokens[i]) +
                             (units ? qint64(*numberWordValue(tokens[i + 1])) : 0),
                         std::size_t(units ? 2 : 1)};
    }
    // Units and teens stand alone. A zero word or a non-number gives nothing, so "oh" on its own
    // is never read here.
    if (isUnitsWord(tokens[i]) || isTeenWord(tokens[i]))
        return std::pair{qint64(*numberWordValue(tokens[i])), std::size_t(1)};
    return std::nullopt;
}

}  // namespace

// The same table with owning QString keys, for lookups keyed by QString.
const QHash<QString, int>& numberWords() {
    static const QHash<QString, int> words = [] {
        QHash<QString, int> byWord;
        for (const NumberWord& entry : numberWordTable)
            byWord.insert(entry.word.toString(), entry.value);
        return byWord;
    }();
    return words;
}

// Counts leading tokens and stops at the first one that cannot belong. For example, ["three", "#",
// "sixteen", "or", "four"] gives 3. A lone "a" ends the run unless "hundred" follows it.
std::size_t numberRun(std::span<const QStringView> tokens) {
    std::size_t run = 0;
    for (; run < tokens.size(); ++run) {
        const QStringView token = tokens[run];
        const bool aHundred =
            token == u"a" && run + 1 < tokens.size() && tokens[run + 1] == u"hundred";
        if (!(isDigits(token) || numberWordValue(token) || token == u"hundred" ||
              token == kVerseMark || aHundred))
            break;
    }
    return run;
}

// Digit runs are tried first and taken as they are. Filling stops after three values, even when
// tokens remain.
SpokenNumbers plainNumbers(std::span<const QStringView> tokens) {
    SpokenNumbers n;
    const std::size_t size = tokens.size();
    for (std::size_t i = 0; i < size && n.count < n.values.size();) {
        if (const auto value = lex::readDecimal(tokens[i])) {
            n.values[n.count++] = *value;
            ++i;
            continue;
        }
        // parseNum gives nothing for a zero word (its sum is not positive) and for the verse mark,
        // so both are stepped over.
        const auto single = parseNum(tokens.subspan(i, 1));
        if (!single) {
            ++i;
            continue;
        }
        // Only a tens word followed by a units word is split or joined. ["twenty", "three"] on its
        // own gives {20, 3}. ["twenty", "three", "sixteen"] gives {23, 16}.
        if (i + 1 < size && isTensWord(tokens[i]) && isUnitsWord(tokens[i + 1])) {
            // A lone "twenty three" is chapter 20, verse 3; followed by more
            // numbers, or after a chapter, it is the one number 23.
            if (n.count == 0 && countNumericValuesAhead(tokens, qsizetype(i + 2)) == 0) {
                n.values[n.count++] = *numberWordValue(tokens[i]);
                n.values[n.count++] = *numberWordValue(tokens[i + 1]);
            } else {
                // parseNum sums the pair: 20 + 3 = 23.
                n.values[n.count++] = *parseNum(tokens.subspan(i, 2));
            }
            i += 2;
            continue;
        }
        n.values[n.count++] = *single;
        ++i;
    }
    return n;
}

// Worked examples. ["one", "nineteen", "#", "one"] reads 119, skips the mark, then reads 1, giving
// {119, 1}. ["a", "hundred", "three"] gives {103}. ["one", "oh", "five"] gives {105}.
SpokenNumbers hundredsNumbers(std::span<const QStringView> tokens) {
    SpokenNumbers n;
    const std::size_t size = tokens.size();
    for (std::size_t i = 0; i < size && n.count < n.values.size();) {
        if (const auto value = lex::readDecimal(tokens[i])) {
            n.values[n.count++] = *value;
            ++i;
            continue;
        }
        // The words after "hundred" are optional. "two hundred" gives 200 and consumes two tokens;
        // "two hundred forty one" gives 241 and consumes four.
        if (i + 1 < size && tokens[i + 1] == u"hundred" &&
            (tokens[i] == u"a" || isUnitsWord(tokens[i]))) {
            const qint64 hundreds = tokens[i] == u"a" ? 1 : *numberWordValue(tokens[i]);
            const auto rest = underHundred(tokens, i + 2);
            n.values[n.count++] = 100 * hundreds + (rest ? rest->first : 0);
            i += 2 + (rest ? rest->second : 0);
            continue;
        }
        // Needs exactly a zero word and then a units word. "one oh" followed by a teen word
        // matches none of the branches here; the "one" is then read as 1 and the zero word is
        // skipped.
        if (tokens[i] == u"one" && i + 2 < size && isZeroWord(tokens[i + 1]) &&
            isUnitsWord(tokens[i + 2])) {
            n.values[n.count++] = 100 + *numberWordValue(tokens[i + 2]);
            i += 3;
            continue;
        }
        // underHundred always reads here, because the next token is a teen or tens word. "one
        // twenty three" gives 123 and consumes three tokens.
        if (tokens[i] == u"one" && i + 1 < size &&
            (isTeenWord(tokens[i + 1]) || isTensWord(tokens[i + 1]))) {
            const auto rest = underHundred(tokens, i + 1);
            n.values[n.count++] = 100 + rest->first;
            i += 1 + rest->second;
            continue;
        }
        // Anything else under a hundred, so "one" followed by "one" reads as 1, 1.
        if (const auto value = underHundred(tokens, i)) {
            n.values[n.count++] = value->first;
            i += value->second;
            continue;
        }
        ++i;  // the zero words, and the words of hundreds standing alone
    }
    return n;
}

// "one nineteen" does not count as plainly saying a hundred. For it, the hundreds reading is tried
// only when the plain reading names no existing verse.
bool saysHundreds(std::span<const QStringView> tokens) {
    return std::find(tokens.begin(), tokens.end(), u"hundred"_s) != tokens.end() ||
           std::adjacent_find(tokens.begin(), tokens.end(), [](QStringView a, QStringView b) {
               return a == u"one" && isZeroWord(b);
           }) != tokens.end();
}

// A negative start is treated as 0. Unlike plainNumbers, zero words are counted here, and a tens
// word followed by a units word counts once.
qsizetype countNumericValuesAhead(std::span<const QStringView> tokens, qsizetype start) {
    qsizetype count = 0;
    const qsizetype size = qsizetype(tokens.size());
    for (qsizetype i = std::max<qsizetype>(start, 0); i < size;) {
        if (lex::readDecimal(tokens[i])) {
            ++count;
            ++i;
        } else if (numberWordValue(tokens[i])) {
            ++count;
            i += (i + 1 < size && isTensWord(tokens[i]) && isUnitsWord(tokens[i + 1])) ? 2 : 1;
        } else {
            ++i;
        }
    }
    return count;
}

// Sums rather than composes: ["one", "two"] gives 3. The calls in plainNumbers pass either one
// token or a tens-and-units pair.
std::optional<qint64> parseNum(std::span<const QStringView> tokens) {
    if (tokens.empty()) return std::nullopt;
    qint64 sum = 0;
    for (QStringView token : tokens) {
        std::optional<qint64> value = lex::readDecimal(token);
        if (!value) {
            const auto word = numberWordValue(token);
            if (!word) return std::nullopt;
            value = *word;
        }
        // A sum of digit runs that would overflow gives nothing rather than wrapping.
        if (__builtin_add_overflow(sum, *value, &sum)) return std::nullopt;
    }
    // An input of zeros only, such as ["oh"], gives nothing.
    if (sum <= 0) return std::nullopt;
    return sum;
}

}  // namespace scripture
