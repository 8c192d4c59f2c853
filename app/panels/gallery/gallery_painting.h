#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing shared by the gallery's tiles and lightbox.

// Scales the image to cover `area` and crops what overflows, centred.
void paintCroppedToFill(QPainter& painter, const QRectF& area, const QImage& image);
// The rectangle an image of `size` takes when scaled to fit `area`, centred.
QRectF fittedRect(const QSizeF& size, const QRectF& area);
// A picture frame with a torn corner: a picture that could not be shown.
void paintBrokenImage(QPainter& painter, const QRectF& area, QColor color);
// A teal disc with a play triangle, centred on `centre`.
void paintPlaySign(QPainter& painter, QPointF centre, qreal radius);
// A small dark label such as "REEL" with its top-left corner at `at`.
void paintBadge(QPainter& painter, QPointF at, const QString& text);
