#pragma once

#include <QString>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The look the live board's panels share: a dark card, a spaced-out heading,
// outlined and filled buttons and a status line, sized to be read from a few
// steps back.
namespace PanelStyle {

inline constexpr int kPadding = 18;
inline constexpr int kGap = 12;

// Styles `panel` and everything in it as one card.
void applyCard(QFrame& panel);
// Thin dark scroll bars for a scrolling area and everything in it.
QString scrollBarRules();
QLabel* heading(const QString& text, QWidget* parent);
// `filled` for the panel's main action.
QPushButton* button(const QString& text, const QString& name, QWidget* parent, bool filled = false);
// Two lines high whatever it says, so that nothing below it moves.
QLabel* statusLine(const QString& name, QWidget* parent);
// A thin bar in the accent colour, without a figure on it.
QProgressBar* progressBar(const QString& name, QWidget* parent);

}  // namespace PanelStyle
