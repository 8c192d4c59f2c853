/*
 * Shares text by putting it on the system clipboard; the share task finishes at once.
 */
#include "plugins/share_clipboard/clipboard_share.h"

#include <QClipboard>
#include <QGuiApplication>

void ClipboardShare::setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QCoro::Task<> ClipboardShare::shareText(QString text) {
    setClipboardText(text);
    co_return;
}
