#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>

// How the numbers of a spoken reference are read from a recognizer's words.
namespace scripture {

// Number words up to ninety; hundreds are spoken with them ("one nineteen",
// "one hundred nineteen", "one oh five").
const QHash<QString, int>& numberWords();

// Where "verse" or "verses" was said, between chapter and verse.
inline constexpr QStringView kVerseMark = u"#";

// Up to three numbers: chapter, verse and the end of a range.
struct SpokenNumbers {
    std::array<qint64, 3> values{};
    std::size_t count = 0;
};

// How many tokens from the first are a reference's numbers: digit runs,
// number words, "hundred" (with "a" before it) and the verse mark.
std::size_t numberRun(std::span<const QStringView> tokens);

// Digit runs and number words read plainly, the zero words skipped, a lone
// "twenty three" as chapter 20, verse 3.
SpokenNumbers plainNumbers(std::span<const QStringView> tokens);

// The same with hundreds as preachers say them: "one hundred nineteen", "one
// nineteen", "one oh five", "a hundred and three".
SpokenNumbers hundredsNumbers(std::span<const QStringView> tokens);

// Whether the tokens say a hundred plainly: "hundred", or "one oh".
bool saysHundreds(std::span<const QStringView> tokens);

// How many numbers stand in tokens from `start` on, "twenty three" counting
// as one.
qsizetype countNumericValuesAhead(std::span<const QStringView> tokens, qsizetype start);

// The sum of digit runs and number words; nothing when a token is neither,
// or when the sum is not positive.
std::optional<qint64> parseNum(std::span<const QStringView> tokens);

}  // namespace scripture
