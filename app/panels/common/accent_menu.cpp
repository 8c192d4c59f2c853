/*
 * A QMenu whose actions can carry a text colour in a dynamic property. When the menu prepares each
 * item's style option, a colour found there replaces every text role in the option's palette.
 * Actions without it are drawn as usual.
 */
#include "app/panels/common/accent_menu.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace {
constexpr const char* kAccent = "accentColor";
}

AccentMenu::AccentMenu(QWidget* parent) : QMenu(parent) {}

void AccentMenu::setAccent(QAction* action, const QColor& color) {
    action->setProperty(kAccent, color);
}

void AccentMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // A null action, or one without the property, yields an invalid variant and keeps the default
    // colours.
    const QVariant accent = action ? action->property(kAccent) : QVariant();
    if (!accent.isValid()) return;
    const QColor color = accent.value<QColor>();
    // Every role a style may write item text with, selected or not.
    for (const auto role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
        option->palette.setColor(role, color);
}
