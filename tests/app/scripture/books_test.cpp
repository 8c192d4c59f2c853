/*
 * Table tests for book-name handling in scripture lookup. They cover the alias map onto canonical
 * books, token normalization, matching a partial name to books in canonical order, splitting a
 * query into book and reference, and completing a typed prefix to a full book name.
 */
#include "app/scripture/books.h"
#include "app/scripture/canon.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using scripture::BookCompletion;
using scripture::ScriptureQuerySplit;

namespace {

TEST(BookAliases, CoverEveryBookByItsFullName) {
    const auto& aliases = scripture::bookAliases();
    // Every key is expected to be lowercase and every value a canonical book name. Each canonical
    // book must also be reachable by its own lowercased name.
    EXPECT_EQ(aliases.size(), 198);
    for (const QString& book : scripture::canonicalBooks())
        EXPECT_EQ(aliases.value(book.toLower()), book);
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
        EXPECT_EQ(it.key(), it.key().toLower());
        EXPECT_TRUE(scripture::canonicalBooks().contains(it.value())) << it.key().toStdString();
    }
}

TEST(NormalizeBookToken, Table) {
    const std::pair<QString, QString> cases[] = {
        {u"  I John "_s, u"1 john"_s},
        {u"II\u00a0 Kings"_s, u"2 kings"_s},
        {u"iii john"_s, u"3 john"_s},
        {u"1st John."_s, u"1 john"_s},
        {u"2nd   Kings"_s, u"2 kings"_s},
        {u"3RD john"_s, u"3 john"_s},
        {u"I. Cor."_s, u"1 cor"_s},
        // A numeral needs a word after it, and spelled-out ordinals stay.
        {u"i"_s, u"i"_s},
        {u"ii"_s, u"ii"_s},
        {u"isaiah"_s, u"isaiah"_s},
        {u"first john"_s, u"first john"_s},
        {u"Song \t of  Songs"_s, u"song of songs"_s},
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(scripture::normalizeBookToken(token), expected) << token.toStdString();
}

TEST(MatchBooks, Table) {
    // Results come in canonical order, so "J" runs from Joshua to Jude. Abbreviations such as
    // "phm" and "1jn", run-together names and "revelations" are expected to match. A bare "i" is
    // not a numeral and so finds Isaiah.
    const std::pair<QString, QStringList> cases[] = {
        {u"J"_s,
         {u"Joshua"_s, u"Judges"_s, u"Job"_s, u"Jeremiah"_s, u"Joel"_s, u"Jonah"_s, u"John"_s,
          u"James"_s, u"Jude"_s}},
        {u"jo"_s, {u"Joshua"_s, u"Job"_s, u"Joel"_s, u"Jonah"_s, u"John"_s}},
        {u"Phil"_s, {u"Philippians"_s, u"Philemon"_s}},
        {u"phm"_s, {u"Philemon"_s}},
        {u"jud"_s, {u"Judges"_s, u"Jude"_s}},
        {u"I John"_s, {u"1 John"_s}},
        {u"1st John"_s, {u"1 John"_s}},
        {u"1 jn"_s, {u"1 John"_s}},
        {u"1jn"_s, {u"1 John"_s}},
        {u"1 John."_s, {u"1 John"_s}},
        {u"II Kings"_s, {u"2 Kings"_s}},
        {u"1 sam"_s, {u"1 Samuel"_s}},
        {u"1"_s,
         {u"1 Samuel"_s, u"1 Kings"_s, u"1 Chronicles"_s, u"1 Corinthians"_s,
          u"1 Thessalonians"_s, u"1 Timothy"_s, u"1 Peter"_s, u"1 John"_s}},
        {u"i"_s, {u"Isaiah"_s}},
        {u"Song"_s, {u"Song of Solomon"_s}},
        {u"song of songs"_s, {u"Song of Solomon"_s}},
        {u"songofsolomon"_s, {u"Song of Solomon"_s}},
        {u"revelations"_s, {u"Revelation"_s}},
        {u"Ps"_s, {u"Psalms"_s}},
        {u"xyz"_s, {}},
        {u""_s, {}},
        {u" \u3000 "_s, {}},
        // Only full stops and blanks: no book, rather than every book.
        {u". ."_s, {}},
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(scripture::matchBooks(token), expected) << token.toStdString();
}

TEST(SplitScriptureQuery, Table) {
    // The separator is the run of blanks after the book token. rest is null when no blank follows,
    // and an empty string when only blanks follow, as with "gen  ". Leading blanks are dropped,
    // but trailing ones stay in rest.
    const std::pair<QString, ScriptureQuerySplit> cases[] = {
        {u"1 John 3:16"_s, {u"1 John"_s, u"3:16"_s, u" "_s}},
        {u"  jn  \u00a03:16 "_s, {u"jn"_s, u"3:16 "_s, u"  \u00a0"_s}},
        {u"Song of Solomon 2"_s, {u"Song of Solomon"_s, u"2"_s, u" "_s}},
        {u"gen"_s, {u"gen"_s, std::nullopt, u""_s}},
        {u"gen  "_s, {u"gen"_s, u""_s, u"  "_s}},
        {u"1 2"_s, {u"1"_s, u"2"_s, u" "_s}},
        {u"3:16"_s, {u"3:16"_s, std::nullopt, u""_s}},
        {u"   "_s, {u""_s, std::nullopt, u""_s}},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query.toStdString());
        const ScriptureQuerySplit split = scripture::splitScriptureQuery(query);
        EXPECT_EQ(split.bookToken, expected.bookToken);
        EXPECT_EQ(split.rest, expected.rest);
        EXPECT_EQ(split.separator, expected.separator);
    }
}

TEST(InferBookCompletion, Table) {
    // The suffix is what the canonical name adds to the typed token, and it is empty for
    // abbreviations such as "jn". The completed query swaps in the full name and keeps the typed
    // separator, adding one blank when there is none. An ambiguous prefix such as "jo" still
    // completes to its first book, but with isUnique false.
    const std::pair<QString, std::optional<BookCompletion>> cases[] = {
        {u"gen"_s, BookCompletion{true, u"esis"_s, u"Genesis "_s}},
        {u"GEN"_s, BookCompletion{true, u"esis"_s, u"Genesis "_s}},
        {u"gen  "_s, BookCompletion{true, u"esis"_s, u"Genesis  "_s}},
        {u"Genesis "_s, BookCompletion{true, u""_s, u"Genesis "_s}},
        {u"jn 3:16"_s, BookCompletion{true, u""_s, u"John 3:16"_s}},
        {u"1 cor 13"_s, BookCompletion{true, u"inthians"_s, u"1 Corinthians 13"_s}},
        {u"jo"_s, BookCompletion{false, u"shua"_s, u"Joshua "_s}},
        {u"  song of s 2:1"_s, BookCompletion{true, u"olomon"_s, u"Song of Solomon 2:1"_s}},
        {u"xyz 3:16"_s, std::nullopt},
        {u"xyz"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u" \u00a0 "_s, std::nullopt},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query.toStdString());
        const auto completion = scripture::inferBookCompletion(query);
        // When presence differs, the assertion stops the row, so the dereferences below never
        // touch an empty optional.
        ASSERT_EQ(completion.has_value(), expected.has_value());
        if (!completion) continue;
        EXPECT_EQ(completion->isUnique, expected->isUnique);
        EXPECT_EQ(completion->suffix, expected->suffix);
        EXPECT_EQ(completion->completedQuery, expected->completedQuery);
    }
}

}  // namespace
