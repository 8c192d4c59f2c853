/*
 * Parses a typed reference such as "1 John 3:16" or "Ps 23:1-4" into a canonical book, a chapter
 * and a verse range, checked against the studio's verse counts. It also steps a reference to the
 * next or previous verse. parseScriptureRef collapses the input and tries each blank as the end of
 * the book part until readNumberParts accepts everything after it. It then resolves the book
 * through matchBooks and takes the first match. The stepping functions parse their text again and
 * write the result in one form through refText.
 */
#include "app/scripture/reference.h"

#include "app/scripture/books.h"
#include "app/scripture/canon.h"
#include "app/scripture/lex.h"

namespace scripture {
namespace {

struct NumberParts {
    QStringView chapter;
    QStringView verse;
    QStringView verseEnd;  // empty for a single verse
};

// A range may use a hyphen, an en dash or an em dash.
bool isRangeDash(QChar c) { return c == u'-' || c == u'\u2013' || c == u'\u2014'; }

// Reads "C:V" or "C:V-E" from `pos` to the very end of a collapsed text, in
// which a blank is always one plain space.
std::optional<NumberParts> readNumberParts(QStringView text, qsizetype pos) {
    const qsizetype size = text.size();
    // digits and skip both advance the shared pos, so each step reads on from where the previous
    // one stopped.
    auto digits = [&] {
        const qsizetype from = pos;
        while (pos < size && lex::isDigit(text[pos])) ++pos;
        return text.mid(from, pos - from);
    };
    auto skip = [&](auto accepts) {
        if (pos < size && accepts(text[pos])) {
            ++pos;
            return true;
        }
        return false;
    };
    auto space = [](QChar c) { return c == u' '; };

    NumberParts parts;
    parts.chapter = digits();
    if (parts.chapter.isEmpty()) return std::nullopt;
    // A single optional space is allowed around the colon and around the dash; "3 : 16 - 18" is
    // accepted.
    skip(space);
    if (!skip([](QChar c) { return c == u':'; })) return std::nullopt;
    skip(space);
    parts.verse = digits();
    if (parts.verse.isEmpty()) return std::nullopt;
    if (pos == size) return parts;
    skip(space);
    if (!skip(isRangeDash)) return std::nullopt;
    skip(space);
    parts.verseEnd = digits();
    // Anything left after the end verse rejects the whole reading, so the caller tries a later
    // blank.
    if (parts.verseEnd.isEmpty() || pos != size) return std::nullopt;
    return parts;
}

QString refText(const QString& book, qint64 chapter, qint64 verse) {
    return book + u' ' + QString::number(chapter) + u':' + QString::number(verse);
}

}  // namespace

std::optional<ParsedScriptureRef> parseScriptureRef(QStringView input) {
    const QString text = lex::collapseBlanks(input.trimmed());

    // The shortest book part after which the numbers run to the end, so that
    // a book name starting with a digit (1 John 3:16) keeps it.
    std::optional<NumberParts> parts;
    // bookEnd starts at 1, so the book part is never empty.
    qsizetype bookEnd = 1;
    for (; bookEnd < text.size(); ++bookEnd) {
        // For "1 John 3:16", the blank at index 1 fails because "J" is not a digit, and the blank
        // at index 6 succeeds, giving the book part "1 John".
        if (text[bookEnd] == u' ' && (parts = readNumberParts(text, bookEnd + 1))) break;
    }
    if (!parts) return std::nullopt;

    const QStringList books = matchBooks(QStringView(text).left(bookEnd));
    if (books.isEmpty()) return std::nullopt;
    // A book missing from the counts gives an empty list, which the chapter check below then
    // rejects.
    const QList<int> verseCounts = chapterVerseCounts().value(books.first());

    const auto chapter = lex::readDecimal(parts->chapter);
    const auto verse = lex::readDecimal(parts->verse);
    // A single verse counts as a range that ends at itself.
    const auto verseEnd = parts->verseEnd.isEmpty() ? verse : lex::readDecimal(parts->verseEnd);
    if (!chapter || !verse || !verseEnd) return std::nullopt;
    if (*chapter < 1 || *chapter > verseCounts.size()) return std::nullopt;
    const int versesInChapter = verseCounts[*chapter - 1];
    if (*verse < 1 || *verse > versesInChapter) return std::nullopt;
    if (*verseEnd < *verse || *verseEnd > versesInChapter) return std::nullopt;
    return ParsedScriptureRef{books.first(), *chapter, *verse, *verseEnd};
}

std::optional<QString> nextVerseRef(QStringView text) {
    const auto ref = parseScriptureRef(text);
    if (!ref) return std::nullopt;
    const QList<int> verseCounts = chapterVerseCounts().value(ref->book);
    // The next verse follows the end of the range: "John 3:16-18" gives "John 3:19". After a
    // chapter's last verse comes verse 1 of the next chapter, and after the book's last verse
    // comes nothing.
    if (ref->verseEnd < verseCounts[ref->chapter - 1])
        return refText(ref->book, ref->chapter, ref->verseEnd + 1);
    if (ref->chapter < verseCounts.size()) return refText(ref->book, ref->chapter + 1, 1);
    return std::nullopt;
}

std::optional<QString> previousVerseRef(QStringView text) {
    const auto ref = parseScriptureRef(text);
    if (!ref) return std::nullopt;
    // The previous verse comes before the start of the range. Verse 1 steps back to the last verse
    // of the previous chapter, and chapter 1 verse 1 gives nothing.
    if (ref->verse > 1) return refText(ref->book, ref->chapter, ref->verse - 1);
    if (ref->chapter > 1) {
        const QList<int> verseCounts = chapterVerseCounts().value(ref->book);
        return refText(ref->book, ref->chapter - 1, verseCounts[ref->chapter - 2]);
    }
    return std::nullopt;
}

}  // namespace scripture
