#pragma once

#include "app/theme.h"

#include <QColor>

class QAbstractButton;
class QWidget;

// Colours and small helpers the console chassis, bars and library share beyond the theme.
namespace consolestyle {

inline const QColor teal{0x2D, 0xD4, 0xBF};
inline const QColor red{0xFF, 0x4D, 0x4D};
inline const QColor amber{0xF0, 0xB4, 0x29};
inline const QColor meterBack{0x1A, 0x26, 0x21};
inline const QColor panel{0x0D, 0x14, 0x11};

QColor withAlpha(QColor color, double alpha);
// A light outline at low opacity, for frames at rest.
inline QColor faint() { return withAlpha(StudioTheme::text, 0.12); }

// A flat button showing only its text: "Sign out", "Upload", "Queue".
void makeTextButton(QAbstractButton& button, const QColor& color = StudioTheme::accentLight);
// A square button showing only an icon; its tooltip is also its accessible name.
void makeIconButton(QAbstractButton& button, const QString& tooltip);

}  // namespace consolestyle
