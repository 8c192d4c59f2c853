/*
 * Checks the scripture grammars on arbitrary text. checkScriptureInput decodes the bytes as UTF-8
 * and runs four checks in order, returning the first broken property. Typed references must parse
 * inside the verse table and step back and forth consistently. Book completion must yield a
 * canonical book. Spoken references must come out in canonical "Book c:v" form, and a spoken step
 * from a fixed verse must land on a verse that parses.
 */
#include "fuzz/scripture/scripture_input.h"

#include "app/scripture/books.h"
#include "app/scripture/canon.h"
#include "app/scripture/inline_completion.h"
#include "app/scripture/reference.h"
#include "app/scripture/spoken.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Builds the canonical single-verse text, e.g. ("John", 3, 16) gives "John 3:16".
QString verseText(const QString& book, qint64 chapter, qint64 verse) {
    return book + u' ' + QString::number(chapter) + u':' + QString::number(verse);
}

QString checkTyped(const QString& text) {
    const auto ref = scripture::parseScriptureRef(text);
    const auto next = scripture::nextVerseRef(text);
    const auto previous = scripture::previousVerseRef(text);
    // Text that does not parse must give no step in either direction.
    if (!ref) return next || previous ? u"a step from text that does not parse"_s : QString();

    const QList<int> verses = scripture::chapterVerseCounts().value(ref->book);
    if (verses.isEmpty()) return u"parsed to a book without verse counts"_s;
    // Chapters and verses are 1-based, so chapter 3 is checked against verses[2], the verse count
    // of that chapter. The range must run from verse up to verseEnd within it.
    if (ref->chapter < 1 || ref->chapter > verses.size() || ref->verse < 1 ||
        ref->verseEnd < ref->verse || ref->verseEnd > verses[ref->chapter - 1])
        return u"parsed to a verse outside the table"_s;

    // Stepping one way and back lands on the verse the step started from.
    const QString start = verseText(ref->book, ref->chapter, ref->verse);
    const QString end = verseText(ref->book, ref->chapter, ref->verseEnd);
    // For a range, previous of next must name verseEnd and next of previous must name verse; e.g.
    // "John 3:16-18" compares with "John 3:18" and "John 3:16".
    if (next && scripture::previousVerseRef(*next) != end)
        return u"previous of next is not the end of the reference"_s;
    if (previous && scripture::nextVerseRef(*previous) != start)
        return u"next of previous is not the start of the reference"_s;
    return {};
}

QString checkCompletion(const QString& text) {
    const auto completion = scripture::inferBookCompletion(text);
    // The cursor sits at the end of the text with nothing selected, as when the user has just
    // typed.
    const scripture::EntrySelection atEnd{text.size(), text.size()};
    const auto hint = scripture::inlineHintAfterEdit(text, atEnd, true);
    const auto accepted = scripture::inlineCompletionToAccept(text, atEnd, true);
    if (!completion)
        return hint.replacement || accepted ? u"completed text without a book"_s : QString();

    const QStringList& books = scripture::canonicalBooks();
    // A prefix match against every canonical book name; any one match is enough.
    const bool startsWithBook = std::any_of(books.cbegin(), books.cend(), [&](const QString& book) {
        return completion->completedQuery.startsWith(book);
    });
    if (!startsWithBook) return u"completed query does not start with a book"_s;
    if (hint.replacement && !hint.ghost.isEmpty())
        return u"ghost hint left after writing the book out"_s;
    return {};
}

QString checkSpoken(const QString& text) {
    // Book, a space, chapter:verse and an optional -end; e.g. "Psalms 23:1-3" captures "Psalms" as
    // the book.
    static const QRegularExpression shape(u"^(.+) \\d+:\\d+(-\\d+)?$"_s);
    const auto ref = scripture::parseSpokenReference(text);
    if (!ref) return {};
    const auto match = shape.match(*ref);
    if (!match.hasMatch() || !scripture::canonicalBooks().contains(match.captured(1)))
        return u"spoken reference not in canonical form: "_s + *ref;
    if (!scripture::parseScriptureRef(*ref)) return u"spoken reference to no verse: "_s + *ref;
    return {};
}

// A spoken step always leads to a verse there is.
QString checkStep(const QString& text) {
    // Steps from a fixed current reference; any step produced must itself parse as a typed
    // reference.
    const auto step = scripture::spokenStep(text, u"Psalms 119:100"_s);
    if (step && !scripture::parseScriptureRef(*step))
        return u"spoken step to no verse: "_s + *step;
    return {};
}

}  // namespace

QString checkScriptureInput(QByteArrayView input) {
    const QString text = QString::fromUtf8(input);
    // Runs in this order and stops at the first broken property, so later checks are skipped for
    // that input.
    for (auto check : {checkTyped, checkCompletion, checkSpoken, checkStep}) {
        if (QString broken = check(text); !broken.isEmpty()) return broken;
    }
    return {};
}
