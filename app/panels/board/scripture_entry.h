#pragma once

#include "app/console/scripture_panel_state.h"

#include <QLineEdit>

#include <functional>

// The reference field: hands its keys to the panel before its own handling,
// and draws the ghost letters that would finish the typed book name right
// after the text.
class ScriptureEntry : public QLineEdit {
    Q_OBJECT
public:
    // Whether the panel consumed the key.
    using KeyHandler = std::function<bool(ScripturePanelState::EntryKey)>;

    explicit ScriptureEntry(QWidget* parent = nullptr);

    void setKeyHandler(KeyHandler handler) { onKey_ = std::move(handler); }
    void setGhost(const QString& ghost);
    const QString& ghost() const { return ghost_; }
    scripture::EntrySelection selection() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KeyHandler onKey_;
    QString ghost_;
};
