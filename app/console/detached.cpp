/*
 * Wraps a task in a coroutine that catches any exception it throws and logs it with the given
 * label, so work started and not awaited still reports its failures.
 */
#include "app/console/detached.h"

#include "app/services/failure_text.h"

#include <QDebug>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << what << "failed:" << failureText(std::current_exception());
    }
}

}  // namespace

void runDetached(QCoro::Task<> task, const char* what) { guarded(std::move(task), what); }
