/*
 * Builds the style sheets and small widgets the panels share. applyCard tags the frame with
 * livePanel so that the card rule matches only tagged frames. The one sheet set on the frame
 * cascades to the buttons and text fields inside it. button() sets the filled property that the
 * sheet's filled rules select on. statusLine and progressBar fix their heights, so layouts around
 * them do not shift.
 */
#include "app/panels/common/panel_style.h"

#include "app/theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace PanelStyle {

void applyCard(QFrame& panel) {
    // The property selector keeps the card background and border off untagged QFrames nested
    // inside the panel.
    panel.setProperty("livePanel", true);
    QColor faint = StudioTheme::text;
    faint.setAlphaF(0.35);
    QColor outline = StudioTheme::text;
    outline.setAlphaF(0.18);
    QColor disabledFill = StudioTheme::accent;
    disabledFill.setAlphaF(0.35);
    // The placeholders are: %1 surface, %2 text at 18 % for outlines, %3 text, %4 accent, %5 text
    // at 35 % for disabled labels, %6 background as text on filled buttons, %7 font family, %8
    // accent at 35 % for a disabled filled button, %9 field fill.
    const QString rules = QStringLiteral(R"(
        QFrame[livePanel="true"] {
            background: %1; border: 1px solid %2; border-radius: 16px;
        }
        QPushButton {
            font-family: "%7"; font-size: 15px; font-weight: 600; color: %3;
            background: transparent; border: 1.4px solid %2; border-radius: 10px;
            padding: 9px 16px;
        }
        QPushButton:hover { border-color: %4; }
        QPushButton:disabled { color: %5; }
        QPushButton[filled="true"] { background: %4; color: %6; border: none; }
        QPushButton[filled="true"]:disabled { background: %8; }
        QLineEdit, QPlainTextEdit {
            font-size: 17px; color: %3; background: %9; border: 1.4px solid transparent;
            border-radius: 12px; padding: 10px 12px;
        }
        QLineEdit:focus, QPlainTextEdit:focus { border: 1.4px solid %4; }
    )")
                            .arg(StudioTheme::surface.name(), outline.name(QColor::HexArgb),
                                 StudioTheme::text.name(), StudioTheme::accent.name(),
                                 faint.name(QColor::HexArgb), StudioTheme::background.name(),
                                 StudioTheme::fontFamily(), disabledFill.name(QColor::HexArgb),
                                 StudioTheme::fieldFill.name());
    // The scroll bar rules are appended so that scroll areas inside the card pick them up through
    // the cascade.
    panel.setStyleSheet(rules + scrollBarRules());
}

QString scrollBarRules() {
    QColor handle = StudioTheme::text;
    handle.setAlphaF(0.2);
    // Zero-height add and sub lines remove the arrow buttons; the handle is the text colour at 20
    // %.
    return QStringLiteral(R"(
        QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
        QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 36px; }
        QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
        QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
    )")
        .arg(handle.name(QColor::HexArgb));
}

QLabel* heading(const QString& text, QWidget* parent) {
    QFont font = StudioTheme::typeface(13, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    QLabel* label = StudioTheme::label(text, font, StudioTheme::accentLight, parent);
    // The heading stays on one line.
    label->setWordWrap(false);
    return label;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent, bool filled) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    // The property is set at creation, and the card's [filled="true"] rules select on it.
    if (filled) b->setProperty("filled", true);
    return b;
}

QLabel* statusLine(const QString& name, QWidget* parent) {
    const QFont font = StudioTheme::typeface(14);
    QLabel* label = StudioTheme::label(QString(), font, StudioTheme::muted, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves two line spacings; for example, a 20 px spacing gives 40 px for both one-line and
    // two-line messages.
    label->setFixedHeight(QFontMetrics(font).lineSpacing() * 2);
    return label;
}

QProgressBar* progressBar(const QString& name, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setTextVisible(false);
    // A 3 px radius on a 6 px height gives fully rounded ends.
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(StudioTheme::fieldFill.name(), StudioTheme::accent.name()));
    return bar;
}

}  // namespace PanelStyle
