/*
 * Animates the waiting ring: each 16 ms tick turns angle_ by 6 degrees, a full turn every 60
 * ticks, and repaints.
 */
#include "app/screens/waiting_view.h"

#include "app/theme.h"

#include <QPainter>

WaitingView::WaitingView(QWidget* parent) : QWidget(parent) {
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void WaitingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(StudioTheme::accent, 4, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    // Qt arcs use sixteenths of a degree, and the negative start makes the 270-degree arc turn
    // clockwise.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
}
