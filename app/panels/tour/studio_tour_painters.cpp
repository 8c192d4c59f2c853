/*
 * Draws the tour's three kinds of pictures: the dimmed window with its ringed hole, the card's
 * arrow triangle, and the line-art step icons. The spotlight and arrow painters each hold one
 * value, whose setter reports whether it changed, so the owning widget repaints only then. The
 * icon painter holds no state: it maps a 24-unit grid into the given box and strokes the chosen
 * icon. Each paint call saves and restores the painter, so the caller's pen, brush and transform
 * are unchanged afterwards.
 */
#include "app/panels/tour/studio_tour_painters.h"

#include "app/panels/tour/studio_tour_placement.h"
#include "app/theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace StudioTourGeometry;

bool StudioTourSpotlightPainter::setHole(const std::optional<QRectF>& hole) {
    // Two empty optionals compare equal, as do two equal rectangles, so repeated identical holes
    // cause no repaint.
    if (hole == hole_) return false;
    hole_ = hole;
    return true;
}

void StudioTourSpotlightPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim = StudioTheme::background;
    // An alpha of 179 out of 255 dims the console to roughly 30% visibility.
    dim.setAlpha(179);
    QPainterPath layer;
    layer.addRect(QRectF(QPointF(0, 0), size));
    QPainterPath ring;
    // A hole that is absent or has zero area dims the whole window and draws no ring.
    const bool open = hole_ && !hole_->isEmpty();
    if (open) {
        // The hole grows by holeGrowth on every side. A 100x40 control at (50,50) becomes (42,42)
        // with size 116x56, with corners of radius holeRadius.
        ring.addRoundedRect(hole_->adjusted(-holeGrowth, -holeGrowth, holeGrowth, holeGrowth),
                            holeRadius, holeRadius);
        // Subtracting the ring from the full-window rectangle leaves the area around the control
        // undimmed.
        layer = layer.subtracted(ring);
    }
    painter.fillPath(layer, dim);
    // The ring is stroked on the edge of the cut, so it straddles the border between dimmed and
    // clear.
    if (open) painter.strokePath(ring, QPen(StudioTheme::accent, 2.5));
    painter.restore();
}

bool TourArrowPainter::setSide(StudioTourPlacement side) {
    if (side == side_) return false;
    side_ = side;
    return true;
}

void TourArrowPainter::paint(QPainter& painter, QRectF box) const {
    QPolygonF triangle;
    // The side names the card edge that carries the arrow, and the tip points away from the card.
    // For "above", the base lies on the box's bottom, against the card's top edge, and the tip
    // points up toward the hole.
    switch (side_) {
    case StudioTourPlacement::above:
        triangle << box.bottomLeft() << box.bottomRight() << QPointF(box.center().x(), box.top());
        break;
    case StudioTourPlacement::below:
        triangle << box.topLeft() << box.topRight() << QPointF(box.center().x(), box.bottom());
        break;
    case StudioTourPlacement::left:
        triangle << box.topRight() << box.bottomRight() << QPointF(box.left(), box.center().y());
        break;
    default:
        // Draws for "right". The side passed in comes from studioTourArrowSide, which returns only
        // the four edge values.
        triangle << box.topLeft() << box.bottomLeft() << QPointF(box.right(), box.center().y());
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StudioTheme::accent);
    painter.drawPolygon(triangle);
    painter.restore();
}

namespace {

// Icons are drawn on a 24-unit grid, scaled into their box.
void drawIcon(QPainter& p, StudioTourIcon icon) {
    // The caller has already set the pen and an empty brush, so each case only strokes grid
    // coordinates between 0 and 24.
    switch (icon) {
    case StudioTourIcon::wavingHand:
        p.drawRoundedRect(QRectF(7, 10, 10, 11), 4, 4);
        // Four fingers fan out from the palm. Their bases step 2.7 units apart and their tips 3
        // units apart, so they spread slightly.
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(8 + i * 2.7, 10), QPointF(7 + i * 3, 3.5));
        p.drawLine(QPointF(7, 15), QPointF(3.5, 11.5));
        // Arc angles are in sixteenths of a degree: this is a quarter arc from 0 to 90 degrees.
        p.drawArc(QRectF(17, 2, 5, 5), 0, 90 * 16);
        break;
    case StudioTourIcon::tiles:
        p.drawRoundedRect(QRectF(3, 3, 8, 8), 2, 2);
        p.drawRoundedRect(QRectF(13, 3, 8, 5), 2, 2);
        p.drawRoundedRect(QRectF(3, 13, 8, 8), 2, 2);
        p.drawRoundedRect(QRectF(13, 10, 8, 11), 2, 2);
        break;
    case StudioTourIcon::broadcast:
        p.drawEllipse(QPointF(12, 11), 2, 2);
        p.drawLine(QPointF(12, 13), QPointF(12, 21));
        // Two concentric arcs from 30 to 150 degrees form the signal waves above the mast.
        p.drawArc(QRectF(6, 5, 12, 12), 30 * 16, 120 * 16);
        p.drawArc(QRectF(2, 1, 20, 20), 30 * 16, 120 * 16);
        break;
    case StudioTourIcon::microphone:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Starting at 180 degrees and spanning 180 draws the lower half: the stand's cup.
        p.drawArc(QRectF(6, 6, 12, 11), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        break;
    case StudioTourIcon::musicQueue:
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(3, 6 + i * 5), QPointF(13, 6 + i * 5));
        p.drawEllipse(QPointF(16, 18), 2.5, 2);
        p.drawLine(QPointF(18.5, 18), QPointF(18.5, 5));
        p.drawLine(QPointF(18.5, 5), QPointF(22, 7));
        break;
    case StudioTourIcon::sliders:
        for (int i = 0; i < 3; ++i) {
            const qreal x = 6 + i * 6;
            // The middle knob sits high and the outer two low, so the three sliders read as a
            // mixer.
            const qreal knob = (i == 1) ? 8 : 15;
            p.drawLine(QPointF(x, 3), QPointF(x, 21));
            p.drawRect(QRectF(x - 2, knob - 1.5, 4, 3));
        }
        break;
    case StudioTourIcon::library:
        p.drawRect(QRectF(4, 4, 4, 16));
        p.drawRect(QRectF(10, 4, 4, 16));
        p.drawLine(QPointF(16, 5), QPointF(20, 19.5));
        p.drawLine(QPointF(19.5, 4), QPointF(23, 18.5));
        break;
    case StudioTourIcon::book:
        p.drawLine(QPointF(12, 6), QPointF(12, 20));
        p.drawPolyline(QPolygonF({{12, 6}, {7, 4}, {2, 5}, {2, 19}, {7, 18}, {12, 20}}));
        p.drawPolyline(QPolygonF({{12, 6}, {17, 4}, {22, 5}, {22, 19}, {17, 18}, {12, 20}}));
        break;
    case StudioTourIcon::lyrics:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
        p.drawLine(QPointF(7, 9), QPointF(17, 9));
        p.drawLine(QPointF(7, 12.5), QPointF(17, 12.5));
        p.drawLine(QPointF(7, 16), QPointF(13, 16));
        break;
    case StudioTourIcon::photos:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
        p.drawEllipse(QPointF(9, 9), 1.8, 1.8);
        p.drawPolyline(QPolygonF({{3, 18}, {10, 12}, {14, 16}, {17, 13}, {21, 17}}));
        break;
    case StudioTourIcon::check:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16, 9}}));
        break;
    case StudioTourIcon::record:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        // A temporary brush in the pen's colour fills the inner dot. Restoring the painter keeps
        // the fill from leaking into later strokes.
        p.save();
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
        p.restore();
        break;
    }
}

}  // namespace

void paintStudioTourIcon(QPainter& painter, QRectF box, StudioTourIcon icon, QColor color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the box. A 24x24 box draws at scale 1, and a non-square box
    // stretches the icon.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    // The 1.8 pen width is in grid units, so strokes thicken or thin with the box.
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawIcon(painter, icon);
    painter.restore();
}
