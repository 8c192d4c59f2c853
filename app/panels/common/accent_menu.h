#pragma once

#include <QColor>
#include <QMenu>

// A pop-up menu that can write single entries in an accent colour, such as
// the SOURCE menu's "Allow microphone" in teal.
class AccentMenu : public QMenu {
    Q_OBJECT
public:
    explicit AccentMenu(QWidget* parent = nullptr);
    // The entry's text is drawn in `color` from now on.
    static void setAccent(QAction* action, const QColor& color);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};
