#pragma once

#include "app/panels/tour/studio_tour_steps.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// The dimmed window with a rounded hole around the control and a teal ring.
// setHole answers whether anything changed, so the widget repaints only then.
class StudioTourSpotlightPainter {
public:
    bool setHole(const std::optional<QRectF>& hole);
    const std::optional<QRectF>& hole() const { return hole_; }
    void paint(QPainter& painter, QSizeF size) const;

private:
    std::optional<QRectF> hole_;
};

// A teal triangle in its box, pointing away from the card on `side`.
class TourArrowPainter {
public:
    bool setSide(StudioTourPlacement side);
    StudioTourPlacement side() const { return side_; }
    void paint(QPainter& painter, QRectF box) const;

private:
    StudioTourPlacement side_ = StudioTourPlacement::above;
};

// The step's picture, drawn in line strokes of `color` inside `box`.
void paintStudioTourIcon(QPainter& painter, QRectF box, StudioTourIcon icon, QColor color);
