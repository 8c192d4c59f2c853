/*
 * Gives buttons the console's flat looks through per-button style sheets, with withAlpha supplying
 * the translucent theme colours for disabled text and hover fill.
 */
#include "app/panels/common/console_style.h"

#include <QAbstractButton>

namespace consolestyle {

// Takes the colour by value, so the caller's colour is unchanged; alpha runs from 0 to 1.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

void makeTextButton(QAbstractButton& button, const QColor& color) {
    button.setCursor(Qt::PointingHandCursor);
    // The disabled colour is written with HexArgb, because a plain name() would drop its 50 %
    // alpha.
    button.setStyleSheet(QStringLiteral("QAbstractButton { background: transparent; border: none; color: %1;"
                                        " font-weight: 600; padding: 4px 8px; }"
                                        "QAbstractButton:disabled { color: %2; }")
                             .arg(color.name(), withAlpha(StudioTheme::muted, 0.5).name(QColor::HexArgb)));
}

void makeIconButton(QAbstractButton& button, const QString& tooltip) {
    button.setToolTip(tooltip);
    button.setAccessibleName(tooltip);
    button.setCursor(Qt::PointingHandCursor);
    // A 32 × 32 box around an 18 × 18 icon leaves 7 px of hover area on each side.
    button.setFixedSize(32, 32);
    button.setIconSize(QSize(18, 18));
    button.setStyleSheet(QStringLiteral("QAbstractButton { background: transparent; border: none;"
                                        " border-radius: 8px; }"
                                        "QAbstractButton:hover { background: %1; }")
                             .arg(withAlpha(StudioTheme::text, 0.08).name(QColor::HexArgb)));
}

}  // namespace consolestyle
