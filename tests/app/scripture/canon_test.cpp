/*
 * Checks the canon tables: the 66-book list running from Genesis to Revelation, and the map from
 * each book to its per-chapter verse counts, whose totals must come to 1189 chapters and 31100
 * verses.
 */
#include "app/scripture/canon.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

TEST(ScriptureCanon, TableHoldsEveryBookChapterAndVerse) {
    const QStringList& books = scripture::canonicalBooks();
    const auto& counts = scripture::chapterVerseCounts();
    ASSERT_EQ(books.size(), 66);
    EXPECT_EQ(books.first(), u"Genesis"_s);
    EXPECT_EQ(books.last(), u"Revelation"_s);
    EXPECT_EQ(counts.size(), 66);

    // Verses are summed in qint64 so the total does not depend on the width of int, and the ASSERT
    // stops at the first book missing from the map and names it, before it is indexed.
    qsizetype chapters = 0;
    qint64 verses = 0;
    for (const QString& book : books) {
        ASSERT_TRUE(counts.contains(book)) << book.toStdString();
        const QList<int>& perChapter = counts[book];
        chapters += perChapter.size();
        verses += std::accumulate(perChapter.cbegin(), perChapter.cend(), qint64(0));
    }
    EXPECT_EQ(chapters, 1189);
    EXPECT_EQ(verses, 31100);
}

// Indices are zero-based chapter positions, so [11] is Revelation 12 and [118] is Psalm 119; these
// cases pin the chapter lengths of this table's own versification.
TEST(ScriptureCanon, KeepsItsOwnVersification) {
    const auto& counts = scripture::chapterVerseCounts();
    EXPECT_EQ(counts[u"Revelation"_s][11], 18);
    EXPECT_EQ(counts[u"3 John"_s], QList<int>{15});
    EXPECT_EQ(counts[u"Malachi"_s].size(), 4);
    EXPECT_EQ(counts[u"Jude"_s], QList<int>{25});
    EXPECT_EQ(counts[u"Philemon"_s], QList<int>{25});
    EXPECT_EQ(counts[u"Psalms"_s].size(), 150);
    EXPECT_EQ(counts[u"Psalms"_s][118], 176);
}

}  // namespace
