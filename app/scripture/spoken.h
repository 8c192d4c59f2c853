#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

namespace scripture {

// Book names as a recognizer writes them (lower case, single spaces), to the
// canonical name.
const QHash<QString, QString>& spokenBooks();

// The number of a numbered book ("1", "i", "one", "first" ...) spelled as the
// ordinal that spokenBooks keys use ("first").
const QHash<QString, QString>& ordinalWords();

// Number words up to ninety; there is none for hundreds.
const QHash<QString, int>& numberWords();

// The last book named in a transcript that is followed by a chapter and a
// verse, as reference text ("John 3:16", "John 3:16-18"). Not checked against
// the verse counts: the service validates what is shown.
std::optional<QString> parseSpokenReference(QStringView transcript);

// Chapter, verse and an optional end verse read from the words after a book.
std::optional<QString> chapterVerseFromRest(QStringView rest, const QString& book);

// How many numbers stand in tokens from `start` on, "twenty three" counting
// as one.
qsizetype countNumericValuesAhead(std::span<const QStringView> tokens, qsizetype start);

// The sum of digit runs and number words; nothing when a token is neither,
// or when the sum is not positive.
std::optional<qint64> parseNum(std::span<const QStringView> tokens);

}  // namespace scripture
