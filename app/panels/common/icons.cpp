/*
 * Draws each icon as vector paths in a 24-unit box and scales them to the requested size in a
 * double-resolution pixmap. One QIcon holds a normal pixmap and a disabled pixmap at 30 % opacity.
 * The switch in draw picks, per Name, whether shapes are stroked, filled or both.
 */
#include "app/panels/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace icons {

namespace {

// Paths are drawn in a 24 × 24 box.
void draw(QPainter& p, Name name, const QColor& color) {
    // The default is a 2.2-unit round-capped stroke with no fill. Cases that fill change the brush
    // or drop the pen themselves.
    QPen stroke(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    switch (name) {
        case Name::Play: {
            QPainterPath tri;
            tri.moveTo(8, 5);
            tri.lineTo(19, 12);
            tri.lineTo(8, 19);
            tri.closeSubpath();
            p.setBrush(color);
            p.drawPath(tri);
            break;
        }
        case Name::Pause:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
            p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
            break;
        case Name::Restart:
        case Name::Refresh: {
            // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock.
            // Both arcs sweep 290°, leaving a 70° gap. Restart and Refresh differ only in where
            // the arc starts (100° or 60°) and in where the filled triangular head sits.
            p.drawArc(QRectF(5, 5, 14, 14), name == Name::Restart ? 100 * 16 : 60 * 16, 290 * 16);
            QPainterPath head;
            const QPointF tip = name == Name::Restart ? QPointF(9.5, 3.5) : QPointF(19.5, 5.5);
            head.moveTo(tip);
            head.lineTo(tip + QPointF(name == Name::Restart ? -1 : 0.5, 5));
            head.lineTo(tip + QPointF(name == Name::Restart ? 4.5 : -4.5, 3));
            head.closeSubpath();
            p.setBrush(color);
            p.drawPath(head);
            break;
        }
        case Name::Remove:
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
            break;
        case Name::Link:
            // save/restore keeps the rotation about the centre within this case. The two 10 × 7
            // rounded links overlap by one unit, from x −0.5 to 0.5.
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
            p.restore();
            break;
        case Name::Help: {
            p.drawEllipse(QRectF(3, 3, 18, 18));
            QPainterPath q;
            q.moveTo(9.3, 9.5);
            q.cubicTo(9.3, 6.5, 14.8, 6.5, 14.8, 9.5);
            q.cubicTo(14.8, 11.5, 12, 11.5, 12, 14);
            p.drawPath(q);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 17), 1.3, 1.3);
            break;
        }
        case Name::Equaliser:
            // Three bars of different heights rise from a shared baseline at y = 19.
            p.drawLine(QPointF(6, 19), QPointF(6, 11));
            p.drawLine(QPointF(12, 19), QPointF(12, 5));
            p.drawLine(QPointF(18, 19), QPointF(18, 9));
            break;
        case Name::Sparkle: {
            QPainterPath star;
            // Each quadratic curve pulls toward the middle, giving a four-pointed star. A small
            // filled dot sits at the top right.
            star.moveTo(11, 2);
            star.quadTo(12, 10, 20, 11);
            star.quadTo(12, 12, 11, 20);
            star.quadTo(10, 12, 2, 11);
            star.quadTo(10, 10, 11, 2);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(star);
            p.drawEllipse(QPointF(19, 4.5), 1.8, 1.8);
            break;
        }
    }
}

QPixmap render(Name name, const QColor& color, int size) {
    // The pixmap has twice the pixels with a device pixel ratio of 2, so its logical size stays
    // `size`. For example, size 18 gives 36 × 36 pixels shown as 18 × 18.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit drawing box onto the icon; for size 18 the scale is 0.75.
    p.scale(size / 24.0, size / 24.0);
    draw(p, name, color);
    return pixmap;
}

}  // namespace

QIcon make(Name name, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(render(name, color, size), QIcon::Normal);
    QColor faded = color;
    // Only the alpha changes for the disabled copy, which QIcon uses in the Disabled mode.
    faded.setAlphaF(0.3);
    icon.addPixmap(render(name, faded, size), QIcon::Disabled);
    return icon;
}

}  // namespace icons
