#include "app/console/run_detached.h"

#include <QDebug>

#include <exception>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& failure) {
        qWarning().noquote() << what << "failed:" << failure.what();
    } catch (...) {
        qWarning().noquote() << what << "failed.";
    }
}

}  // namespace

void runDetached(QCoro::Task<> task, const char* what) {
    // The coroutine frame outlives the dropped task object and frees itself.
    guarded(std::move(task), what);
}
