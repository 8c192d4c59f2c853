/*
 * Starts a task without awaiting it and logs any failure that escapes it.
 */
#include "app/services/detached_task.h"

#include "app/services/failure_text.h"

#include <QDebug>

void runDetached(QCoro::Task<> task, const char* what) {
    // Task and label are parameters, not captures, so they live in the coroutine frame after this
    // temporary lambda is gone.
    [](QCoro::Task<> task, const char* what) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            qWarning().noquote() << what << "failed:" << failureText(std::current_exception());
        }
    }(std::move(task), what);
}
