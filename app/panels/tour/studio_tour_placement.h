#pragma once

#include "app/panels/tour/studio_tour_steps.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The geometry of the tour overlay, in logical pixels.
namespace StudioTourGeometry {
inline constexpr qreal cardWidth = 400;
inline constexpr qreal cardHeight = 236;
inline constexpr qreal screenMargin = 16;
inline constexpr qreal holeGap = 18;
inline constexpr qreal holeGrowth = 8;
inline constexpr qreal holeRadius = 16;
// The arrow's box: long side along the card's edge, short side towards the hole.
inline constexpr qreal arrowLength = 22;
inline constexpr qreal arrowDepth = 12;
}  // namespace StudioTourGeometry

// The callout's top-left corner for a control's rectangle (none: centred),
// the preferred placement and the overlay's size. The card flips to the
// opposite side when the preferred one has no room, and never leaves the
// margin while the screen can hold it.
QPointF studioTourCardOffset(const std::optional<QRectF>& hole, StudioTourPlacement placement,
                             QSizeF screen);

// The side of the card that carries the arrow: `above` when the card sits
// under the hole, `below` when over it, `left` when right of it, else `right`.
StudioTourPlacement studioTourArrowSide(QPointF cardOffset, const QRectF& hole);

// The arrow's box beside the card on `side`, slid along that edge towards
// the hole's centre but kept on the card's edge.
QRectF studioTourArrowBox(QPointF cardOffset, const QRectF& hole, StudioTourPlacement side);
