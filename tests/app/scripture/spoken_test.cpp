/*
 * Tests recognition of references in speech transcripts: the word tables, parseSpokenReference
 * over free text, chapterVerseFromRest for the numbers after a known book, spokenStep for moves
 * relative to the live verse, and the number helpers countNumericValuesAhead and parseNum. Answers
 * are compared through show(), so none and text both print on failure. The cases pin down how runs
 * of number words split into chapter and verse. They also require dropping readings that name a
 * chapter or verse the canon table does not have.
 */
#include "app/scripture/canon.h"
#include "app/scripture/spoken.h"
#include "app/scripture/spoken_numbers.h"
#include "tests/app/scripture/shown_text.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

TEST(SpokenTables, NameCanonicalBooksAndNumbers) {
    // The spoken book table has 71 entries, more than the 66 books, yet every entry must be a
    // canonical book name.
    EXPECT_EQ(scripture::spokenBooks().size(), 71);
    for (const QString& book : scripture::spokenBooks())
        EXPECT_TRUE(scripture::canonicalBooks().contains(book)) << book.toStdString();
    EXPECT_EQ(scripture::ordinalWords().size(), 12);
    EXPECT_EQ(scripture::numberWords().size(), 30);
    EXPECT_EQ(scripture::numberWords().value(u"ninety"_s), 90);
}

TEST(ParseSpokenReference, Table) {
    // Digits and number words mix freely, ordinals may be words, Roman numerals or "one", and
    // filler words before the book are skipped. "Psalm twenty three" reads as 20:3 because
    // "twenty" and "three" become chapter and verse. Hundreds are read as "one nineteen" style
    // only where the plain split is impossible or "hundred" or "oh" was said. When several
    // references are said, the last one that names a real verse is returned.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"John 3:16"_s, u"John 3:16"_s},
        {u"john three sixteen"_s, u"John 3:16"_s},
        {u"John 3:16-18"_s, u"John 3:16-18"_s},
        {u"john three sixteen through eighteen"_s, u"John 3:16-18"_s},
        {u"JOHN 3 16 \u2013 18"_s, u"John 3:16-18"_s},
        {u"turn with me to first Corinthians chapter thirteen verse four"_s,
         u"1 Corinthians 13:4"_s},
        {u"1 Corinthians 13 4"_s, u"1 Corinthians 13:4"_s},
        {u"I Corinthians thirteen four"_s, u"1 Corinthians 13:4"_s},
        {u"ii timothy three sixteen"_s, u"2 Timothy 3:16"_s},
        {u"one john one nine"_s, u"1 John 1:9"_s},
        {u"Second John one five"_s, u"2 John 1:5"_s},
        {u"third john verse four"_s, std::nullopt},
        {u"Romans eight twenty eight"_s, u"Romans 8:28"_s},
        {u"Psalm twenty three verse one"_s, u"Psalms 23:1"_s},
        {u"Psalm twenty three"_s, u"Psalms 20:3"_s},
        // Hundreds as preachers say them, where the verse counts make the
        // plain reading impossible or "hundred" or "one oh" was said.
        {u"Psalm one hundred nineteen verse one"_s, u"Psalms 119:1"_s},
        {u"let's read Psalm one nineteen verse one oh five"_s, u"Psalms 119:105"_s},
        {u"Psalm one twenty one one"_s, u"Psalms 121:1"_s},
        {u"Psalm a hundred and three verse two"_s, u"Psalms 103:2"_s},
        {u"Psalm one hundred verse three"_s, u"Psalms 100:3"_s},
        {u"John one nineteen"_s, u"John 1:19"_s},
        // "Psalm one nineteen" names Psalm 119, a chapter without a verse.
        {u"Psalm one nineteen"_s, std::nullopt},
        {u"Psalm one oh five"_s, std::nullopt},
        // A reference is said as one: a word that is no number ends it.
        {u"maybe you're waiting for a job or four to eleven"_s, std::nullopt},
        {u"titus i if the ah more i'd five put it like this five"_s, std::nullopt},
        {u"luke me to death in two five through the council"_s, std::nullopt},
        {u"John and Mark will set up the chairs at eight thirty"_s, std::nullopt},
        {u"As Paul writes in Romans eight twenty eight, all things work together for good"_s,
         u"Romans 8:28"_s},
        {u"we find the shepherd psalm psalm twenty three verse one"_s, u"Psalms 23:1"_s},
        {u"Acts two thirty eight"_s, u"Acts 2:38"_s},
        {u"genesis one one"_s, u"Genesis 1:1"_s},
        {u"song of songs two one"_s, u"Song of Solomon 2:1"_s},
        {u"please open ephesians starting at two eight through ten"_s, u"Ephesians 2:8-10"_s},
        {u"Open your Bibles to Romans 8:28"_s, u"Romans 8:28"_s},
        {u"in the book of revelations twelve eighteen"_s, u"Revelation 12:18"_s},
        {u"john\u2026 three\u00a0sixteen!"_s, u"John 3:16"_s},
        {u"in John 3 16 Jesus says, as Romans 8 28 says"_s, u"Romans 8:28"_s},
        {u"Romans 8 28 and then John"_s, u"Romans 8:28"_s},
        {u"John 3 16 18 20"_s, u"John 3:16-18"_s},
        {u"John 3 16 12"_s, u"John 3:16"_s},
        // Only verses there are: a misheard number names none.
        {u"John 99 99"_s, std::nullopt},
        {u"John 0 5"_s, std::nullopt},
        {u"if you look at ephesians two eighty will see"_s, std::nullopt},
        {u"romans eight twenty eight and ephesians two eighty"_s, u"Romans 8:28"_s},
        {u"jude two five"_s, std::nullopt},
        {u"John 3 16 through 99"_s, u"John 3:16"_s},
        {u"mika five two"_s, u"Micah 5:2"_s},
        {u"John 99999999999999999999999 3 16"_s, u"John 3:16"_s},
        {u"John chapter three"_s, std::nullopt},
        {u"we love John"_s, std::nullopt},
        {u"Johnson 3 16"_s, std::nullopt},
        {u"three sixteen"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    // The transcript is streamed as the failure message, so a wrong answer shows which line
    // produced it.
    for (const auto& [transcript, expected] : cases)
        EXPECT_EQ(show(scripture::parseSpokenReference(transcript)), show(expected))
            << transcript.toStdString();
}

TEST(ChapterVerseFromRest, Table) {
    // The book is given, so only chapter and verse are read from the rest. "twenty one one" is
    // 21:1, "zero one two" ignores the zero and gives 1:2, and a non-number word such as "word"
    // makes the line fail. Extra numbers become an end verse only when they rise, and "3 16 16"
    // collapses to the single verse.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"three sixteen"_s, u"John 3:16"_s},
        {u" 3\u00a0 16 "_s, u"John 3:16"_s},
        {u"twenty three"_s, u"John 20:3"_s},
        {u"twenty one one"_s, u"John 21:1"_s},
        {u"three twenty one"_s, u"John 3:21"_s},
        {u"zero one two"_s, u"John 1:2"_s},
        {u"oh 5 word 7"_s, std::nullopt},
        {u"3 16 18 20"_s, u"John 3:16-18"_s},
        {u"3 16 16"_s, u"John 3:16"_s},
        {u"three"_s, std::nullopt},
        {u"words only"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& [rest, expected] : cases)
        EXPECT_EQ(show(scripture::chapterVerseFromRest(rest, u"John"_s)), show(expected))
            << rest.toStdString();
}

TEST(SpokenStep, LeadsOnFromTheLiveVerse) {
    // The live verse is the one already shown. A chapter step lands on verse 1 of the next or
    // previous chapter, and "verse N" or "verses N through M" stays in the live chapter. Short
    // lead-ins such as "now" are passed over. Long misheard lines that merely end in "verse N"
    // give none, as does a step past the book or the chapter's verses.
    const std::tuple<QString, QString, std::optional<QString>> cases[] = {
        {u"John 3:16"_s, u"next verse"_s, u"John 3:17"_s},
        {u"John 3:36"_s, u"let us read the next verse"_s, u"John 4:1"_s},
        {u"John 3:16"_s, u"the previous verse"_s, u"John 3:15"_s},
        {u"John 3:16"_s, u"the verse before"_s, u"John 3:15"_s},
        {u"John 3:16"_s, u"verse seventeen"_s, u"John 3:17"_s},
        {u"John 3:16"_s, u"verses seventeen through nineteen"_s, u"John 3:17-19"_s},
        {u"John 3:16"_s, u"verse twenty three"_s, u"John 3:23"_s},
        {u"Psalms 119:1"_s, u"down to verse one oh five"_s, u"Psalms 119:105"_s},
        {u"John 3:16-18"_s, u"the next chapter"_s, u"John 4:1"_s},
        {u"John 3:16"_s, u"the previous chapter"_s, u"John 2:1"_s},
        // Steps never leave the book or the chapter's verses.
        {u"John 1:1"_s, u"the previous chapter"_s, std::nullopt},
        {u"John 21:25"_s, u"next verse"_s, std::nullopt},
        {u"John 3:16"_s, u"verse forty"_s, std::nullopt},
        // Said after a few words that name nothing.
        {u"John 3:16"_s, u"now verse seventeen"_s, u"John 3:17"_s},
        {u"John 3:16"_s, u"and let's go on to verse seventeen please"_s, u"John 3:17"_s},
        // The decoder ends long misheard lines with "verse N": no step.
        {u"Song of Solomon 2:4"_s, u"but the title like a legal verse eight"_s, std::nullopt},
        {u"Esther 4:14"_s, u"we want to or or three verse four"_s, std::nullopt},
        {u"Romans 8:28"_s, u"the father one verses two to eight of a"_s, std::nullopt},
        {u"John 3:16"_s, u"the next verse this verse"_s, std::nullopt},
        // Words about verses that name no step.
        {u"John 3:16"_s, u"this verse tells us"_s, std::nullopt},
        {u"John 3:16"_s, u"the next song"_s, std::nullopt},
        // Nothing to step from.
        {QString(), u"next verse"_s, std::nullopt},
    };
    for (const auto& [live, transcript, expected] : cases)
        EXPECT_EQ(show(scripture::spokenStep(transcript, live)), show(expected))
            << live.toStdString() << " / " << transcript.toStdString();
}

TEST(CountNumericValuesAhead, Table) {
    struct Case {
        std::vector<QStringView> tokens;
        qsizetype start;
        qsizetype expected;
    };
    // Counts number values rather than tokens. A tens word followed by a unit word is one value,
    // so "twenty three one" counts 2, while "thirty ten" stays 2 because ten cannot join a tens
    // word. "zero" and "oh" count, and the count stops at a non-number word, an overflowing digit
    // string or the end of the tokens. A start past the end gives 0.
    const Case cases[] = {
        {{u"twenty", u"three", u"one"}, 0, 2},
        {{u"twenty", u"three", u"one"}, 2, 1},
        {{u"twenty", u"three"}, 2, 0},
        {{u"3", u"zero", u"oh", u"amen"}, 0, 3},
        {{u"thirty", u"ten"}, 0, 2},
        {{u"99999999999999999999999"}, 0, 0},
        {{u"a", u"b"}, 0, 0},
        {{u"one"}, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scripture::countNumericValuesAhead(c.tokens, c.start), c.expected)
            << c.tokens.size() << " tokens from " << c.start;
}

TEST(ParseNum, Table) {
    struct Case {
        std::vector<QStringView> tokens;
        std::optional<qint64> expected;
    };
    // The whole token span must form one positive number, so "seven amen" fails. Zero, a bare
    // "hundred", an empty span, and values beyond qint64, including the maximum followed by
    // another word, all give none.
    const Case cases[] = {
        {{u"seven"}, 7},
        {{u"twenty", u"three"}, 23},
        {{u"42"}, 42},
        {{}, std::nullopt},
        {{u"zero"}, std::nullopt},
        {{u"0"}, std::nullopt},
        {{u"seven", u"amen"}, std::nullopt},
        {{u"hundred"}, std::nullopt},
        {{u"99999999999999999999999"}, std::nullopt},
        {{u"9223372036854775807", u"one"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scripture::parseNum(c.tokens), c.expected) << c.tokens.size() << " tokens";
}

}  // namespace
