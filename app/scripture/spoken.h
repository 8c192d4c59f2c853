#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace scripture {

// Book names as a recognizer writes them (lower case, single spaces), to the
// canonical name.
const QHash<QString, QString>& spokenBooks();

// The number of a numbered book ("1", "i", "one", "first" ...) spelled as the
// ordinal that spokenBooks keys use ("first").
const QHash<QString, QString>& ordinalWords();

// The last book named in a transcript that is followed by a chapter and a
// verse, as reference text ("John 3:16", "John 3:16-18"). The numbers must
// follow the book as one reference and name a verse the verse counts know;
// the counts also choose between two readings of spoken hundreds.
std::optional<QString> parseSpokenReference(QStringView transcript);

// The verse a preacher steps to from the one shown (`live`): "next verse",
// "previous verse", "verse seventeen", "verses four through seven", "the next
// chapter". The step must be said on its own or after a few words that name
// nothing ("and now verse seventeen"), not at the end of a longer line.
// Nothing when the transcript names no step, or the step would leave the
// book or the chapter's verses.
std::optional<QString> spokenStep(QStringView transcript, QStringView live);

// Chapter, verse and an optional end verse read from the words right after
// a book; a word that is no number ends them.
std::optional<QString> chapterVerseFromRest(QStringView rest, const QString& book);

}  // namespace scripture
