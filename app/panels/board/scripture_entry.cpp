/*
 * A reference field that offers plain Tab, arrow, Escape and Enter presses to the panel's key
 * handler before QLineEdit handles them, and paints a dimmed ghost string right after the typed
 * text. A key the handler consumes goes no further; any other press falls through to normal
 * editing and focus handling.
 */
#include "app/panels/board/scripture_entry.h"

#include "app/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <optional>

namespace {

// Enter and Return both map to Enter; any other key gives nothing and passes through untouched.
std::optional<ScripturePanelState::EntryKey> entryKey(int key) {
    using Key = ScripturePanelState::EntryKey;
    switch (key) {
    case Qt::Key_Tab: return Key::Tab;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    default: return std::nullopt;
    }
}

}  // namespace

ScriptureEntry::ScriptureEntry(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("scriptureEntry"));
    setAccessibleName(QStringLiteral("Scripture reference"));
    setPlaceholderText(QStringLiteral("e.g. John 3:16"));
}

void ScriptureEntry::setGhost(const QString& ghost) {
    if (ghost == ghost_) return;
    ghost_ = ghost;
    update();
}

// Gives anchor then caret: with 2..5 selected and the caret at 2 the result is {5, 2}, with the
// caret at 5 it is {2, 5}; no selection gives the caret twice.
scripture::EntrySelection ScriptureEntry::selection() const {
    const qsizetype caret = cursorPosition();
    if (!hasSelectedText()) return {caret, caret};
    const qsizetype start = selectionStart();
    const qsizetype end = start + selectedText().size();
    return {caret == start ? end : start, caret};
}

bool ScriptureEntry::event(QEvent* event) {
    // Tab reaches event() before focus handling would move on to the next control.
    if (event->type() == QEvent::KeyPress && onKey_) {
        auto* press = static_cast<QKeyEvent*>(event);
        const auto key = entryKey(press->key());
        // Only plain first presses go to the panel, so Shift+Tab and held arrow keys keep their
        // usual behaviour.
        if (key && !press->isAutoRepeat() && press->modifiers() == Qt::NoModifier) {
            // A copy, so the call survives setKeyHandler replacing onKey_ while it runs.
            const KeyHandler handler = onKey_;
            if (handler(*key)) {
                press->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

void ScriptureEntry::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (ghost_.isEmpty()) return;
    // The caret's place tells where the text stands, scrolled or not; the
    // ghost follows the last typed letter.
    const QRect caret = cursorRect();
    const QFontMetrics metrics(font());
    const int caretX = caret.center().x();
    // The caret's x plus the width of the text after it gives where the text ends, even when the
    // caret sits mid-text.
    const int endX = caretX + metrics.horizontalAdvance(text().mid(cursorPosition()));
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter p(this);
    p.setClipRect(contents);
    p.setFont(font());
    QColor dim = StudioTheme::muted;
    dim.setAlphaF(0.75);
    p.setPen(dim);
    p.drawText(QRect(endX, caret.top(), contents.right() - endX, caret.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ghost_);
}
