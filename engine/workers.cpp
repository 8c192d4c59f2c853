/*
 * Runs jobs on one shared QThreadPool that is created on first use and holds at most eight
 * threads. Each entry point wraps its job so the thread-start hook runs once on a pool thread
 * before that thread's first job. post logs escaping exceptions, start stores them in a future,
 * and runThenResume queues the job's returned callback onto the application object's thread.
 */
#include "engine/workers.h"

#include "engine/detached.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>

namespace engine::workers {
namespace {

// Atomic because setThreadStartHook may run while pool threads already read it.
std::atomic<void (*)()> g_threadStartHook{nullptr};

// Long jobs (a receiver's loop, a recognizer's run) hold a thread each, so
// the pool keeps room beside them for short ones.
constexpr int kMaxThreads = 8;
constexpr int kIdleThreadExpiryMs = 10000;
// The application's end waits this long for jobs still running.
constexpr int kExitWaitMs = 5000;

QThreadPool& pool() {
    // Built once; the post routine makes QCoreApplication's teardown wait up to five seconds for
    // running jobs.
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kMaxThreads);
        p->setExpiryTimeout(kIdleThreadExpiryMs);
        qAddPostRoutine([] { pool().waitForDone(kExitWaitMs); });
        return p;
    }();
    return *instance;
}

void prepareThisThread() {
    // Pool threads are reused, so this per-thread flag keeps the hook to one call per thread. A
    // thread that expired after ten idle seconds is replaced by a new one, which runs the hook
    // again.
    static thread_local bool prepared = false;
    if (prepared) return;
    prepared = true;
    if (auto hook = g_threadStartHook.load()) hook();
}

}  // namespace

void setThreadStartHook(void (*hook)()) { g_threadStartHook.store(hook); }

void post(std::function<void()> job, const char* what) {
    pool().start([job = std::move(job), what] {
        prepareThisThread();
        try {
            job();
        } catch (...) {
            logFailure(what, std::current_exception());
        }
    });
}

std::future<void> start(std::function<void()> job) {
    // An exception escaping the job is stored in the future and rethrown by get(), not logged.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(job));
    std::future<void> end = task->get_future();
    pool().start([task] {
        prepareThisThread();
        (*task)();
    });
    return end;
}

bool waitForDone(int msecs) { return pool().waitForDone(msecs); }

namespace detail {

void runThenResume(std::function<std::function<void()>()> job) {
    pool().start([job = std::move(job)] {
        prepareThisThread();
        // Without an application the callback is dropped. Otherwise the queued call runs it later
        // on the application object's thread.
        std::function<void()> resume = job();
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
    });
}

}  // namespace detail
}  // namespace engine::workers
