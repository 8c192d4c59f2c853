#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The studio's one theme, a dark one.
namespace StudioTheme {

inline const QColor accent{0xFF14B8A6u};
inline const QColor accentLight{0xFF2DD4BFu};
inline const QColor background{0xFF070A09u};
inline const QColor surface{0xFF121A17u};
inline const QColor text{0xFFF2F6F4u};
inline const QColor muted{0xFF8A9691u};
inline const QColor fieldFill{0xFF1A2621u};
inline const QColor error{0xFFFF4D4Du};
inline const QColor secondary{0xFF03DAC6u};

// The bundled Outfit family when the engine loaded it, else the fallback.
QString fontFamily();
QFont typeface(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A wrapping text in the given typeface and colour.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A label whose words are shown as they stand, never read as rich text: a
// title like "<i>Be Still</i>" from the service, a file or the operator is
// shown with its brackets.
QLabel* plainLabel(QWidget* parent);
QLabel* plainLabel(const QString& text, QWidget* parent);
// Tool tips guess their format too: outside text that looks like markup is
// given escaped, so that it shows as it stands.
QString plainToolTip(const QString& text);

// Palette, typeface and control styles for a root widget and its children.
void apply(QWidget& root);

}  // namespace StudioTheme
