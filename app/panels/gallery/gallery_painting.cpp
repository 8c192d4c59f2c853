/*
 * Stateless drawing helpers for the gallery's tiles and lightbox. Each draws with the painter it
 * is given, and the helpers that change its settings save and restore them.
 */
#include "app/panels/gallery/gallery_painting.h"

#include "app/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

void paintCroppedToFill(QPainter& painter, const QRectF& area, const QImage& image) {
    if (image.isNull() || area.isEmpty()) return;
    // The larger ratio makes the image cover the area. A 400×300 image in a 200×200 area has scale
    // 0.667 and takes its 300×300 centre from (50, 0).
    const qreal scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2,
                                (image.height() - shown.height()) / 2),
                        shown);
    painter.drawImage(area, image, source);
}

QRectF fittedRect(const QSizeF& size, const QRectF& area) {
    // An empty size yields an empty rect, so an image drawn into it shows nothing.
    if (size.isEmpty()) return {};
    const QSizeF fitted = size.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(QPointF(area.center().x() - fitted.width() / 2,
                          area.center().y() - fitted.height() / 2),
                  fitted);
}

void paintBrokenImage(QPainter& painter, const QRectF& area, QColor color) {
    // The icon is half the area's smaller side, at most 32 px, drawn on a 24-unit grid scaled by
    // u.
    const qreal side = std::min({area.width(), area.height(), 64.0}) * 0.5;
    const QRectF box(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal u = side / 24.0;
    auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * u, y * u); };
    painter.drawPolyline(QPolygonF({at(14, 3), at(3, 3), at(3, 21), at(21, 21), at(21, 11)}));
    painter.drawPolyline(QPolygonF({at(14, 3), at(16, 7), at(19, 6), at(21, 11)}));
    painter.drawPolyline(QPolygonF({at(3, 17), at(9, 11), at(13, 15), at(16, 13), at(21, 18)}));
    painter.restore();
}

void paintPlaySign(QPainter& painter, QPointF centre, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor disc = StudioTheme::accent;
    disc.setAlpha(230);
    painter.setBrush(disc);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(StudioTheme::background);
    // The triangle runs from 0.6r left of centre to r right of it, with r at 0.45 of the radius.
    const qreal r = radius * 0.45;
    painter.drawPolygon(QPolygonF({centre + QPointF(-r * 0.6, -r), centre + QPointF(-r * 0.6, r),
                                   centre + QPointF(r, 0)}));
    painter.restore();
}

void paintBadge(QPainter& painter, QPointF at, const QString& text) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = StudioTheme::typeface(10, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The badge pads its text by 6 px left and right and 2 px above and below.
    const QRectF box(at, QSizeF(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(7, 10, 9, 200));
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(StudioTheme::accentLight);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}
