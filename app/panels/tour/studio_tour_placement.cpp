/*
 * Computes tour geometry with no widget state. The overlay calls the functions in order: the
 * card's offset from the hole, placement and screen size; then the arrow side from where the card
 * ended up; then the arrow's box on that card edge. Each card position is clamped inside the
 * screen margin.
 */
#include "app/panels/tour/studio_tour_placement.h"

#include <algorithm>

using namespace StudioTourGeometry;

namespace {

// Between the bounds; the lower bound wins when a tiny screen crosses them.
qreal clampBetween(qreal value, qreal low, qreal high) {
    // Example: clampBetween(5, 16, 10) returns 16, because max is applied last.
    return std::max(low, std::min(value, high));
}

}  // namespace

QPointF studioTourCardOffset(const std::optional<QRectF>& hole, StudioTourPlacement placement,
                             QSizeF screen) {
    const qreal w = screen.width();
    const qreal h = screen.height();
    // Example: a 1200-px-wide screen gives 1200 - 400 - 16 = 784. A 300-px screen gives -116,
    // which is raised to 16, so the card pins to the left margin.
    const qreal maxX = clampBetween(w - cardWidth - screenMargin, screenMargin, w);
    const qreal maxY = clampBetween(h - cardHeight - screenMargin, screenMargin, h);
    auto x = [&](qreal value) { return clampBetween(value, screenMargin, maxX); };
    auto y = [&](qreal value) { return clampBetween(value, screenMargin, maxY); };
    // With no hole, or a centred step, the card is centred and then clamped.
    if (!hole || placement == StudioTourPlacement::center)
        return {x((w - cardWidth) / 2), y((h - cardHeight) / 2)};

    const QPointF c = hole->center();
    // All four candidates are computed up front, each already clamped into the margins.
    const QPointF below(x(c.x() - cardWidth / 2), y(hole->bottom() + holeGap));
    const QPointF above(x(c.x() - cardWidth / 2), y(hole->top() - holeGap - cardHeight));
    const QPointF left(x(hole->left() - holeGap - cardWidth), y(c.y() - cardHeight / 2));
    const QPointF right(x(hole->right() + holeGap), y(c.y() - cardHeight / 2));
    switch (placement) {
    case StudioTourPlacement::below:
        // Flips to above when the card would pass the lower margin. Example: h = 800 with the
        // hole's bottom at 600 gives 600 + 18 + 236 = 854, which is more than 784, so the card
        // goes above.
        return hole->bottom() + holeGap + cardHeight > h - screenMargin ? above : below;
    case StudioTourPlacement::above:
        // Keeps above only when the card's top stays at or below the top margin.
        return hole->top() - holeGap - cardHeight >= screenMargin ? above : below;
    case StudioTourPlacement::left:
        return hole->left() - holeGap - cardWidth >= screenMargin ? left : right;
    case StudioTourPlacement::right:
        return hole->right() + holeGap + cardWidth > w - screenMargin ? left : right;
    case StudioTourPlacement::center:
        break;
    }
    // Fallback when the switch does not return.
    return below;
}

StudioTourPlacement studioTourArrowSide(QPointF cardOffset, const QRectF& hole) {
    const QRectF card(cardOffset, QSizeF(cardWidth, cardHeight));
    // Compared against the hole grown by holeGrowth, so a card that slightly overlaps the ring
    // still counts as under it.
    if (card.top() >= hole.bottom() - holeGrowth) return StudioTourPlacement::above;
    if (card.bottom() <= hole.top() + holeGrowth) return StudioTourPlacement::below;
    if (card.left() >= hole.right() - holeGrowth) return StudioTourPlacement::left;
    return StudioTourPlacement::right;
}

QRectF studioTourArrowBox(QPointF cardOffset, const QRectF& hole, StudioTourPlacement side) {
    const QRectF card(cardOffset, QSizeF(cardWidth, cardHeight));
    // The arrow stays at least this far from the card's corners.
    const qreal inset = holeRadius;  // off the card's rounded corners
    switch (side) {
    case StudioTourPlacement::above:
    case StudioTourPlacement::below: {
        // Example: card left 100 and hole centre x = 50 give 50 - 11 = 39, which is raised to 116,
        // the nearest spot on the straight part of the edge.
        const qreal left = clampBetween(hole.center().x() - arrowLength / 2, card.left() + inset,
                                        card.right() - inset - arrowLength);
        const qreal top =
            side == StudioTourPlacement::above ? card.top() - arrowDepth : card.bottom();
        return {left, top, arrowLength, arrowDepth};
    }
    default: {
        const qreal top = clampBetween(hole.center().y() - arrowLength / 2, card.top() + inset,
                                       card.bottom() - inset - arrowLength);
        const qreal left =
            side == StudioTourPlacement::left ? card.left() - arrowDepth : card.right();
        return {left, top, arrowDepth, arrowLength};
    }
    }
}
