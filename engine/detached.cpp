/*
 * Starts coroutine tasks without waiting for them and reports any failure they throw in Qt's
 * warning log.
 */
#include "engine/detached.h"

#include "engine/platform_exception.h"

#include <QDebug>

namespace engine {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

}  // namespace

// The wrapper task that guarded returns is not kept; all of its failures are handled inside it.
void runDetached(QCoro::Task<> task, const char* what) { guarded(std::move(task), what); }

void logFailure(const char* what, std::exception_ptr failure) {
    QString text;
    try {
        // Rethrowing lets the handlers below pick the most specific text by the exception's type.
        std::rethrow_exception(failure);
    } catch (const PlatformException& e) {
        text = e.textForm();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown failure");
    }
    qWarning().noquote() << what << "failed:" << text;
}

}  // namespace engine
