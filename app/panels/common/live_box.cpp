/*
 * A fixed-height frame painted in one of two states. Live shows an accent tint and outline, a
 * light-accent caption and the body wrapped to at most bodyLines lines. Idle shows only a muted
 * caption. showLive and showIdle store the text and accessibility strings and request a repaint.
 * paintEvent lays out with the same fonts and metrics that sizeHint uses for the reserved height.
 */
#include "app/panels/common/live_box.h"

#include "app/panels/common/text_fit.h"
#include "app/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kInset = 14;
constexpr int kCaptionGap = 6;

QFont captionFont() {
    QFont font = StudioTheme::typeface(14, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}
QFont bodyFont() {
    return StudioTheme::typeface(19);
}

}  // namespace

LiveBox::LiveBox(int bodyLines, const QString& name, QWidget* parent)
    : QFrame(parent), bodyLines_(bodyLines) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LiveBox::showLive(const QString& caption, const QString& body) {
    // Unchanged content is ignored, avoiding a repaint and repeated accessibility updates.
    if (live_ && caption == caption_ && body == body_) return;
    live_ = true;
    caption_ = caption;
    body_ = body;
    setAccessibleName(caption);
    setAccessibleDescription(body);
    update();
}

void LiveBox::showIdle(const QString& text) {
    // Idle state is compared on the caption alone, because its body is always empty.
    if (!live_ && caption_ == text) return;
    live_ = false;
    caption_ = text;
    body_.clear();
    setAccessibleName(text);
    setAccessibleDescription(QString());
    update();
}

QSize LiveBox::sizeHint() const {
    // The height is two insets, one caption line, the gap and bodyLines body lines. For example,
    // two body lines with spacings of 20 and 26 give 28 + 20 + 6 + 52 = 106. The width of 240 is
    // only a hint, since the box expands horizontally.
    const int height = 2 * kInset + QFontMetrics(captionFont()).lineSpacing() + kCaptionGap +
                       bodyLines_ * QFontMetrics(bodyFont()).lineSpacing();
    return {240, height};
}

void LiveBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by 0.7 keeps the 1.4-wide outline stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    QColor fill = live_ ? StudioTheme::accent : StudioTheme::fieldFill;
    // Live fills with the accent at 12 %; idle fills with the field colour at 60 %.
    fill.setAlphaF(live_ ? 0.12 : 0.6);
    p.fillPath(outline, fill);
    if (live_) {
        p.setPen(QPen(StudioTheme::accent, 1.4));
        p.drawPath(outline);
    }

    const QRect inner = rect().adjusted(kInset, kInset, -kInset, -kInset);
    const QFont caption = captionFont();
    p.setFont(caption);
    p.setPen(live_ ? StudioTheme::accentLight : StudioTheme::muted);
    const int captionHeight = QFontMetrics(caption).lineSpacing();
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), captionHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(caption).elidedText(caption_, Qt::ElideRight, inner.width()));
    // Idle state ends here, since showIdle clears the body.
    if (body_.isEmpty()) return;

    const QFont body = bodyFont();
    p.setFont(body);
    p.setPen(StudioTheme::text);
    const int lineHeight = QFontMetrics(body).lineSpacing();
    int y = inner.top() + captionHeight + kCaptionGap;
    // bodyLines is passed as the line limit, the same count that sizeHint reserves room for.
    for (const QString& line : fitLines(body_, body, inner.width(), bodyLines_)) {
        p.drawText(QRect(inner.left(), y, inner.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}
