/*
 * Tests the typed-reference parser and verse stepping against the canon tables. The parser table
 * covers book abbreviations, Roman ordinals, Unicode dashes and blanks, and verse ranges. It must
 * refuse anything outside the table's chapter and verse counts, stray punctuation, and numbers
 * that overflow. Stepping moves one verse forward or back across chapter bounds and gives none at
 * either end of a book. A final walk steps through each book end to end and back again, checking
 * that every verse is reached and the counts add up.
 */
#include "app/scripture/canon.h"
#include "app/scripture/reference.h"
#include "tests/app/scripture/shown_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using scripture::ParsedScriptureRef;

namespace {

TEST(ParseScriptureRef, Table) {
    struct Case {
        QString text;
        std::optional<ParsedScriptureRef> expected;
    };
    // Each expected value holds book, chapter, first verse and last verse, and a single verse has
    // equal first and last. "III" is read as 3, "J" resolves to Joshua, and leading zeros are
    // accepted. A verse past the chapter's count, as in John 3:37 or Psalm 119:177, is refused,
    // and so is a range that runs backwards.
    const Case cases[] = {
        {u"john 3:16"_s, ParsedScriptureRef{u"John"_s, 3, 16, 16}},
        {u"  1   cor 13 : 4 \u2013 7  "_s, ParsedScriptureRef{u"1 Corinthians"_s, 13, 4, 7}},
        {u"1 Cor 13:4\u201410"_s, ParsedScriptureRef{u"1 Corinthians"_s, 13, 4, 10}},
        {u"John 3:16 - 18"_s, ParsedScriptureRef{u"John"_s, 3, 16, 18}},
        {u"John 3:16-16"_s, ParsedScriptureRef{u"John"_s, 3, 16, 16}},
        // Blanks beyond ASCII: no-break, ideographic, thin space, tab.
        {u"John\u00a03\u3000:\u200916"_s, ParsedScriptureRef{u"John"_s, 3, 16, 16}},
        {u"Romans\t8:28"_s, ParsedScriptureRef{u"Romans"_s, 8, 28, 28}},
        {u"1 John 3:16"_s, ParsedScriptureRef{u"1 John"_s, 3, 16, 16}},
        {u"III John 1:15"_s, ParsedScriptureRef{u"3 John"_s, 1, 15, 15}},
        {u"Song of Solomon 8:14"_s, ParsedScriptureRef{u"Song of Solomon"_s, 8, 14, 14}},
        {u"J 3:16"_s, ParsedScriptureRef{u"Joshua"_s, 3, 16, 16}},
        {u"Phil 4:13"_s, ParsedScriptureRef{u"Philippians"_s, 4, 13, 13}},
        {u"Psalm 119:176"_s, ParsedScriptureRef{u"Psalms"_s, 119, 176, 176}},
        {u"Jude 1:25"_s, ParsedScriptureRef{u"Jude"_s, 1, 25, 25}},
        {u"Philemon 1:25"_s, ParsedScriptureRef{u"Philemon"_s, 1, 25, 25}},
        {u"Revelation 12:18"_s, ParsedScriptureRef{u"Revelation"_s, 12, 18, 18}},
        {u"Malachi 4:6"_s, ParsedScriptureRef{u"Malachi"_s, 4, 6, 6}},
        {u"John 03:016"_s, ParsedScriptureRef{u"John"_s, 3, 16, 16}},
        {u"Psalm 119:177"_s, std::nullopt},
        {u"Revelation 12:19"_s, std::nullopt},
        {u"3 John 1:16"_s, std::nullopt},
        {u"Malachi 5:1"_s, std::nullopt},
        {u"John 3"_s, std::nullopt},
        {u"John 3:0"_s, std::nullopt},
        {u"John 0:1"_s, std::nullopt},
        {u"John 22:1"_s, std::nullopt},
        {u"John 3:37"_s, std::nullopt},
        {u"John 3:18-16"_s, std::nullopt},
        {u"John 3:16-40"_s, std::nullopt},
        {u"John 3:16a"_s, std::nullopt},
        {u"John 3:16-"_s, std::nullopt},
        {u"John 3:16 17"_s, std::nullopt},
        {u"John 3::16"_s, std::nullopt},
        {u"John3:16"_s, std::nullopt},
        {u"Xyz 1:1"_s, std::nullopt},
        {u". . 1:1"_s, std::nullopt},
        {u"3:16"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" \u00a0 "_s, std::nullopt},
        // Digits of other scripts are not part of a reference.
        {u"John \uff13:\uff11\uff16"_s, std::nullopt},
        // Numbers too long for 64 bits, or fitting but far out of range.
        {u"John 99999999999999999999999:1"_s, std::nullopt},
        {u"John 3:1-99999999999999999999999"_s, std::nullopt},
        {u"John 3:9223372036854775807"_s, std::nullopt},
    };
    // Presence is asserted first, so a mismatch stops the case before either optional is
    // dereferenced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = scripture::parseScriptureRef(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << parsed->book.toStdString();
        }
    }
}

TEST(VerseStepping, Table) {
    struct Case {
        QString text;
        std::optional<QString> next;
        std::optional<QString> previous;
    };
    // Going forward, a range steps from its last verse, and going back from its first, so 3:35-36
    // gives 4:1 and 3:34. Results carry the canonical book name, so "Psalm 120:1" comes back as
    // "Psalms 120:2". A reference that does not parse, such as John 3:37, steps nowhere.
    const Case cases[] = {
        {u"john 3:16"_s, u"John 3:17"_s, u"John 3:15"_s},
        {u"  1   cor 13 : 4 \u2013 7 "_s, u"1 Corinthians 13:8"_s, u"1 Corinthians 13:3"_s},
        {u"John 3:36"_s, u"John 4:1"_s, u"John 3:35"_s},
        {u"John 4:1"_s, u"John 4:2"_s, u"John 3:36"_s},
        {u"John 3:35-36"_s, u"John 4:1"_s, u"John 3:34"_s},
        {u"Genesis 1:1"_s, u"Genesis 1:2"_s, std::nullopt},
        {u"Malachi 4:6"_s, std::nullopt, u"Malachi 4:5"_s},
        {u"Revelation 22:21"_s, std::nullopt, u"Revelation 22:20"_s},
        {u"Matthew 1:1"_s, u"Matthew 1:2"_s, std::nullopt},
        {u"Jude 1:25"_s, std::nullopt, u"Jude 1:24"_s},
        {u"Psalm 120:1"_s, u"Psalms 120:2"_s, u"Psalms 119:176"_s},
        {u"John 03:016"_s, u"John 3:17"_s, u"John 3:15"_s},
        {u"John 3:37"_s, std::nullopt, std::nullopt},
        {u"nonsense"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // show() turns both optionals into printable strings, so a failure prints the actual and
        // expected answers, or none.
        EXPECT_EQ(show(scripture::nextVerseRef(c.text)), show(c.next));
        EXPECT_EQ(show(scripture::previousVerseRef(c.text)), show(c.previous));
    }
}

// Every verse of the table is reachable by stepping, in both directions,
// without leaving the book.
TEST(VerseStepping, WalksEveryBookBothWays) {
    qint64 versesWalked = 0;
    for (const QString& book : scripture::canonicalBooks()) {
        SCOPED_TRACE(book.toStdString());
        const QList<int> verses = scripture::chapterVerseCounts().value(book);
        const QString first = book + u" 1:1"_s;
        // The last verse is the chapter count followed by the final chapter's verse count; John
        // has 21 chapters and its last has 25 verses, giving "John 21:25".
        const QString last =
            book + u' ' + QString::number(verses.size()) + u':' + QString::number(verses.last());
        qint64 inBook = 0;
        for (int n : verses) inBook += n;

        QString ref = first;
        qint64 steps = 0;
        while (auto next = scripture::nextVerseRef(ref)) {
            ref = *next;
            // A book of N verses takes N-1 steps from first to last, and the ASSERT_LT ends a walk
            // that would cycle or run past the end instead of looping forever.
            ASSERT_LT(++steps, inBook);
        }
        EXPECT_EQ(ref, last);
        EXPECT_EQ(steps, inBook - 1);

        steps = 0;
        // The backward walk starts from wherever the forward walk ended and must arrive back at
        // 1:1 in the same number of steps.
        while (auto previous = scripture::previousVerseRef(ref)) {
            ref = *previous;
            ASSERT_LT(++steps, inBook);
        }
        EXPECT_EQ(ref, first);
        EXPECT_EQ(steps, inBook - 1);
        versesWalked += inBook;
    }
    // The verses walked across all books must equal the canon total, so no book is skipped.
    EXPECT_EQ(versesWalked, 31100);
}

}  // namespace
