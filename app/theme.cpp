/*
 * Builds fonts, labels and tool tips from the colour constants in the theme header, and styles a
 * root widget. apply sets the palette, base font and a style sheet on the root, and its children
 * inherit them.
 */
#include "app/theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

namespace StudioTheme {

QString fontFamily() {
    // The web-font files name their family with a style suffix, so match the prefix.
    for (const QString& family : QFontDatabase::families()) {
        if (family.startsWith(QLatin1String("Outfit"))) return family;
    }
    return QStringLiteral("DejaVu Sans");
}

// The size is rounded to whole pixels: 14.6 becomes 15.
QFont typeface(qreal pixelSize, QFont::Weight weight) {
    QFont f(fontFamily());
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

QLabel* plainLabel(QWidget* parent) { return plainLabel(QString(), parent); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// Text that Qt would not guess as rich is returned unchanged. Otherwise it is escaped and wrapped
// in a paragraph whose white-space:pre keeps line breaks and runs of spaces, so "<b>x</b>" shows
// with its brackets.
QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = plainLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

void apply(QWidget& root) {
    QPalette p = root.palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, fieldFill);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, background);
    p.setColor(QPalette::Button, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, background);
    // Placeholder text is the muted colour at alpha 179 of 255, about 70 percent opacity.
    p.setColor(QPalette::PlaceholderText, QColor(muted.red(), muted.green(), muted.blue(), 179));
    root.setPalette(p);
    root.setAutoFillBackground(true);
    root.setFont(typeface(14));

    const QString accentHex = accent.name();
    // Disabled filled buttons use the accent at 35 percent alpha, passed as #AARRGGBB so the style
    // sheet keeps the alpha.
    QColor disabled = accent;
    disabled.setAlphaF(0.35);
    // Placeholders %1 to %6 are filled in this order: field fill, text, accent, background,
    // disabled accent, font family. Filled buttons are those whose filled property is true.
    root.setStyleSheet(QStringLiteral(R"(
        QLineEdit {
            background: %1; color: %2; border: 1.4px solid transparent; border-radius: 12px;
            padding: 12px 14px; selection-background-color: %3;
            lineedit-password-character: 8226;
        }
        QLineEdit:focus { border: 1.4px solid %3; }
        QPushButton[filled="true"] {
            font-family: "%6";
            background: %3; color: %4; border: none; border-radius: 12px;
            font-weight: bold; font-size: 15px; padding: 14px;
        }
        QPushButton[filled="true"]:disabled { background: %5; }
    )")
                           .arg(fieldFill.name(), text.name(), accentHex, background.name(),
                                disabled.name(QColor::HexArgb), fontFamily()));
}

}  // namespace StudioTheme
