#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace scripture {

// A typed reference that the built-in verse counts confirm.
struct ParsedScriptureRef {
    QString book;  // canonical name
    qint64 chapter = 0;
    qint64 verse = 0;     // the first (or only) verse named
    qint64 verseEnd = 0;  // equal to verse for a single verse

    bool operator==(const ParsedScriptureRef&) const = default;
};

// "Book C:V" or "Book C:V-E" (hyphen, en or em dash), blanks optional around
// the colon and the dash; the book part may be any spelling matchBooks knows.
// Nothing for any text that is not such a reference of an existing verse.
std::optional<ParsedScriptureRef> parseScriptureRef(QStringView text);

// The neighbouring verse in canonical form ("John 4:1"), stepping across
// chapters but never out of the book. Forward starts after the end of a
// range, backward before its first verse.
std::optional<QString> nextVerseRef(QStringView text);
std::optional<QString> previousVerseRef(QStringView text);

}  // namespace scripture
