#include "app/scripture/canon.h"
#include "app/scripture/spoken.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::string show(const std::optional<QString>& text) {
    return text ? '"' + text->toStdString() + '"' : "none";
}

TEST(SpokenTables, NameCanonicalBooksAndNumbers) {
    EXPECT_EQ(scripture::spokenBooks().size(), 70);
    for (const QString& book : scripture::spokenBooks())
        EXPECT_TRUE(scripture::canonicalBooks().contains(book)) << book.toStdString();
    EXPECT_EQ(scripture::ordinalWords().size(), 12);
    EXPECT_EQ(scripture::numberWords().size(), 30);
    EXPECT_EQ(scripture::numberWords().value(u"ninety"_s), 90);
}

TEST(ParseSpokenReference, Table) {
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
        {u"Psalm one hundred nineteen verse one"_s, u"Psalms 1:19"_s},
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
        {u"John 99 99"_s, u"John 99:99"_s},
        {u"John 0 5"_s, u"John 0:5"_s},
        {u"John 99999999999999999999999 3 16"_s, u"John 3:16"_s},
        {u"John chapter three"_s, std::nullopt},
        {u"we love John"_s, std::nullopt},
        {u"Johnson 3 16"_s, std::nullopt},
        {u"three sixteen"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& [transcript, expected] : cases)
        EXPECT_EQ(show(scripture::parseSpokenReference(transcript)), show(expected))
            << transcript.toStdString();
}

TEST(ChapterVerseFromRest, Table) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"three sixteen"_s, u"John 3:16"_s},
        {u" 3\u00a0 16 "_s, u"John 3:16"_s},
        {u"twenty three"_s, u"John 20:3"_s},
        {u"twenty three one"_s, u"John 23:1"_s},
        {u"three twenty one"_s, u"John 3:21"_s},
        {u"zero one two"_s, u"John 1:2"_s},
        {u"oh 5 word 7"_s, u"John 5:7"_s},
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

TEST(CountNumericValuesAhead, Table) {
    struct Case {
        std::vector<QStringView> tokens;
        qsizetype start;
        qsizetype expected;
    };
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
