/*
 * Checks the pure geometry of the studio tour card and its arrow against fixed numbers, with no
 * widgets involved. studioTourCardOffset places the card beside a control's hole and flips it when
 * there is no room. studioTourArrowSide then picks which edge of the placed card faces the hole.
 * studioTourArrowBox sizes the arrow on that edge.
 */
#include "app/panels/tour/studio_tour_placement.h"

#include <gtest/gtest.h>

namespace {

using P = StudioTourPlacement;

// One row of the offset table. A null hole means there is no control to point at, so the card is
// centred.
struct CardCase {
    const char* name;
    std::optional<QRectF> hole;
    P placement;
    QSizeF screen;
    QPointF expected;
};

// The expected values work out to a 400x236 card, an 18 px gap to the control and a 16 px margin
// to the window edges. For example, "above, with room" gives y = 400 - 18 - 236 = 146, and "left,
// with room" gives x = 800 - 18 - 400 = 382 and y = 250 - 118 = 132.
TEST(StudioTourCardOffset, PlacesTheCardBesideItsControlOrFlipsIt) {
    const QSizeF hd(1280, 720);
    const CardCase cases[] = {
        {"no hole: centred", std::nullopt, P::below, hd, {440, 242}},
        {"centre placement ignores the hole", QRectF(10, 10, 50, 50), P::center, hd, {440, 242}},
        {"below, with room", QRectF(100, 100, 200, 40), P::below, hd, {16, 158}},
        {"below, centred on the control", QRectF(500, 100, 200, 40), P::below, hd, {400, 158}},
        // bottom 460: 460 + 254 = 714 > 704, so the card goes above.
        {"below without room flips above", QRectF(500, 400, 200, 60), P::below, hd, {400, 146}},
        {"below with exactly room stays", QRectF(500, 400, 200, 50), P::below, hd, {400, 468}},
        {"above, with room", QRectF(500, 400, 200, 60), P::above, hd, {400, 146}},
        {"above without room flips below", QRectF(500, 100, 200, 40), P::above, hd, {400, 158}},
        {"left, with room", QRectF(800, 200, 100, 100), P::left, hd, {382, 132}},
        {"left near the left edge flips right", QRectF(20, 200, 100, 100), P::left, hd,
         {138, 132}},
        {"right, with room", QRectF(20, 200, 100, 100), P::right, hd, {138, 132}},
        {"right near the right edge flips left", QRectF(1000, 200, 100, 100), P::right, hd,
         {582, 132}},
        {"a low control clamps to the bottom margin", QRectF(20, 500, 100, 220), P::right, hd,
         {138, 468}},
        {"the top margin holds", QRectF(800, 0, 100, 40), P::left, hd, {382, 16}},
        {"narrow window keeps the left edge at 16", QRectF(100, 50, 60, 30), P::below,
         QSizeF(420, 600), {16, 98}},
        {"narrow window, right flips but stays at 16", QRectF(10, 50, 60, 30), P::right,
         QSizeF(300, 600), {16, 16}},
        {"large window, centred", std::nullopt, P::center, QSizeF(2560, 1440), {1080, 602}},
        {"large window, below the top bar", QRectF(1200, 20, 400, 60), P::below,
         QSizeF(2560, 1440), {1200, 98}},
    };
    // The row name is streamed into each failure, so a broken row can be found without counting
    // entries.
    for (const CardCase& c : cases) {
        EXPECT_EQ(studioTourCardOffset(c.hole, c.placement, c.screen), c.expected) << c.name;
    }
}

TEST(StudioTourArrowSide, PointsFromTheCardTowardsItsHole) {
    // Each row's card position is its top-left corner, with the same 400x236 card as above. The
    // rows cover the four sides, a card overlapping the hole by 7 px that still counts as below
    // it, and a card over the hole's middle, which is expected to point right.
    const QRectF hole(500, 300, 200, 100);  // bottom 400, right 700
    struct {
        const char* name;
        QPointF card;
        P expected;
    } cases[] = {
        {"card under the hole", {400, 418}, P::above},
        {"card just overlapping from below, within 8", {400, 393}, P::above},
        {"card over the hole", {400, 46}, P::below},
        {"card right of the hole", {718, 232}, P::left},
        {"card left of the hole", {82, 232}, P::right},
        {"card over the hole's middle", {450, 250}, P::right},
    };
    for (const auto& c : cases) EXPECT_EQ(studioTourArrowSide(c.card, hole), c.expected) << c.name;
}

TEST(StudioTourArrowBox, SitsInTheGapOnTheCardsEdgeTowardsTheHole) {
    const QRectF hole(500, 300, 200, 100);
    // The arrow is 22 wide and 12 deep and sits outside the card edge, centred on the hole. Its x
    // is 600 - 11 = 589, at the hole's centre, and its y is 418 - 12 = 406, just above the card's
    // top.
    const QRectF up = studioTourArrowBox({400, 418}, hole, P::above);
    EXPECT_EQ(up, QRectF(589, 406, 22, 12));
    // On a side edge the box turns to 12x22. Its x is 718 - 12 = 706, and its y is 350 - 11 = 339,
    // centred on the hole's middle row.
    const QRectF left = studioTourArrowBox({718, 232}, hole, P::left);
    EXPECT_EQ(left, QRectF(706, 339, 12, 22));
    // A hole far to the side: the arrow stays on the card's edge, off its corner.
    const QRectF clamped = studioTourArrowBox({400, 418}, QRectF(1100, 300, 100, 100), P::above);
    EXPECT_EQ(clamped.right(), 800 - 16);
}

}  // namespace
