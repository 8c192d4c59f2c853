/*
 * A combo box whose style sheet hides the platform arrow and keeps a 24 px drop-down area, over
 * which paintEvent draws its own chevron after the base painting.
 */
#include "app/panels/common/dropdown.h"

#include "app/theme.h"

#include <QPainter>
#include <QPainterPath>

Dropdown::Dropdown(QWidget* parent) : QComboBox(parent) {
    setFieldStyle({});
}

void Dropdown::setFieldStyle(const QString& rules) {
    const QString style =
        rules + QStringLiteral(
                    " QComboBox::drop-down { border: none; width: 24px; }"
                    " QComboBox::down-arrow { image: none; width: 0; height: 0; }");
    // Identical sheets are skipped, since every setStyleSheet restyles the widget.
    if (styleSheet() != style) setStyleSheet(style);
}

void Dropdown::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The chevron sits 14 px from the right edge, inside the 24 px area, and 1 px below the
    // middle. It spans 8 px wide and 4 px high.
    const QPointF centre(width() - 14.0, height() / 2.0 + 1);
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(-4, -2.5));
    chevron.lineTo(centre + QPointF(0, 1.5));
    chevron.lineTo(centre + QPointF(4, -2.5));
    p.setPen(QPen(isEnabled() ? StudioTheme::text : StudioTheme::muted, 1.6, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}
