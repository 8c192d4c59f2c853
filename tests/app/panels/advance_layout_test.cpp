#include "app/panels/board/advance_layout.h"
#include "app/panels/common/text_fit.h"

#include <gtest/gtest.h>

using Kind = AdvanceArrangement::Kind;

TEST(AdvanceArrangement, ByWidthAndHeight) {
    const struct {
        int width;
        std::optional<int> height;
        bool board;
        AdvanceArrangement expected;
    } cases[] = {
        // 5 parts to 6, 16 apart.
        {1096, 700, true, {Kind::SideBySide, QRect(0, 0, 490, 700), QRect(506, 0, 590, 700), 700}},
        {1080, 600, true, {Kind::SideBySide, QRect(0, 0, 483, 600), QRect(499, 0, 581, 600), 600}},
        // Narrower: stacked, the gallery 45 % of the height...
        {1079, 1000, true,
         {Kind::Stacked, QRect(0, 0, 1079, 534), QRect(0, 550, 1079, 450), 1000}},
        // ...but never below 280.
        {800, 500, true, {Kind::Stacked, QRect(0, 0, 800, 204), QRect(0, 220, 800, 280), 500}},
        // A short window keeps the board usable and scrolls the workspace.
        {800, 296, true, {Kind::Stacked, QRect(0, 0, 800, 200), QRect(0, 216, 800, 280), 496}},
        {800, 200, true, {Kind::Stacked, QRect(0, 0, 800, 200), QRect(0, 216, 800, 280), 496}},
        // Unbounded: the board as tall as its panels need, the gallery 320.
        {800, std::nullopt, true,
         {Kind::Stacked, QRect(0, 0, 800, 900), QRect(0, 916, 800, 320), 1236}},
        // No board: the gallery alone, at any width.
        {1920, 900, false, {Kind::GalleryOnly, QRect(), QRect(0, 0, 1920, 900), 900}},
        {600, 900, false, {Kind::GalleryOnly, QRect(), QRect(0, 0, 600, 900), 900}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arrangeAdvance(c.width, c.height, c.board, 900), c.expected)
            << c.width << "x" << c.height.value_or(-1) << " board " << c.board;
}

TEST(FitLines, WrapsAtWordsAndCutsTheLastLineWithAnEllipsis) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    const QString verse = QStringLiteral(
        "For God so loved the world, that he gave his only begotten Son, that whosoever believeth "
        "in "
        "him should not perish, but have everlasting life.");
    const QStringList two = fitLines(verse, font, 200, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[0].startsWith("For God so loved"));
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026)));

    const QStringList all = fitLines(verse, font, 200, 50);
    EXPECT_GT(all.size(), 2);
    EXPECT_FALSE(all.last().endsWith(QChar(0x2026)));

    // Line breaks stay; a short last line still says more follows.
    EXPECT_EQ(fitLines(QStringLiteral("Amazing grace\nhow sweet"), font, 400, 2),
              QStringList({"Amazing grace", "how sweet"}));
    const QStringList cut = fitLines(QStringLiteral("One\nTwo\nThree"), font, 400, 2);
    EXPECT_EQ(cut[1], QStringLiteral("Two…"));
    EXPECT_TRUE(fitLines(QString(), font, 400, 2).isEmpty());
}
