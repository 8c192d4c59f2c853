/*
 * Turns a dialog's end into an awaitable result, reported through a queued call.
 */
#include "app/panels/common/dialog_closed.h"

#include "engine/facilities/completion.h"

#include <QCoreApplication>
#include <QDialog>

QCoro::Task<int> dialogClosed(QDialog* dialog) {
    engine::Completion<int> closed;
    // Posting to the application object resumes the waiter on a later event-loop pass, not inside
    // the emitting dialog.
    const auto later = [closed](int result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [closed, result] { closed.resolve(result); },
            Qt::QueuedConnection);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, later);
    QObject::connect(dialog, &QObject::destroyed, [later] { later(QDialog::Rejected); });
    co_return co_await closed;
}
