/*
 * Tests the engine's worker pool. run hands work to another thread and delivers its result or
 * exception back on the calling thread. post fires jobs whose failures are only logged. start runs
 * a long loop that is waited on through a std::future. A start hook prepares each worker thread.
 * g_prepared records, under its mutex, every thread the hook ran on, so a job can check that its
 * own thread was prepared first.
 */
#include "engine/workers.h"

#include "tests/support/async.h"

#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

// This is a multiset rather than a set, so a hook that ran twice on one thread shows up as a count
// of 2 in the final check.
std::mutex g_preparedMutex;
std::multiset<QThread*> g_prepared;

void notePrepared() {
    std::lock_guard lock(g_preparedMutex);
    g_prepared.insert(QThread::currentThread());
}

}  // namespace

TEST(Workers, RunGivesTheResultBackOnTheUiThreadAndRaisesWhatTheWorkRaised) {
    QThread* ui = QThread::currentThread();
    QThread* worker = nullptr;
    const int answer = testsupport::await(engine::workers::run([&worker] {
        worker = QThread::currentThread();
        return 42;
    }));
    EXPECT_EQ(answer, 42);
    // The job ran off the UI thread, and await hands the result back on the UI thread.
    EXPECT_NE(worker, ui);
    EXPECT_EQ(QThread::currentThread(), ui);

    EXPECT_THROW(testsupport::await(engine::workers::run([] { throw std::runtime_error("disk gone"); })),
                 std::runtime_error);
    // A job with a QString result checks that the exception reaches the caller whatever the result
    // type.
    EXPECT_THROW(
        testsupport::await(engine::workers::run([]() -> QString { throw std::runtime_error("gone"); })),
        std::runtime_error);
}

TEST(Workers, EveryWorkerThreadRunsTheStartHookOnceBeforeItsFirstJob) {
    engine::workers::setThreadStartHook(notePrepared);
    std::atomic<int> jobs = 0;
    std::atomic<bool> unprepared = false;
    for (int i = 0; i < 40; ++i) {
        engine::workers::post(
            [&] {
                {
                    std::lock_guard lock(g_preparedMutex);
                    if (!g_prepared.contains(QThread::currentThread())) unprepared = true;
                }
                ++jobs;
            },
            "A counting job");
    }
    // waitForDone blocks for up to 10 s until every posted job has finished. The hook is cleared
    // afterwards so that later worker threads do not write into g_prepared.
    ASSERT_TRUE(engine::workers::waitForDone(10000));
    engine::workers::setThreadStartHook(nullptr);
    EXPECT_EQ(jobs, 40);
    EXPECT_FALSE(unprepared);
    std::lock_guard lock(g_preparedMutex);
    for (QThread* thread : g_prepared) EXPECT_EQ(g_prepared.count(thread), 1u);
}

TEST(Workers, AStartedLoopIsWaitedForThroughItsFuture) {
    std::atomic<bool> stop = false;
    std::atomic<bool> ended = false;
    std::future<void> loop = engine::workers::start([&] {
        while (!stop) QThread::msleep(1);
        ended = true;
    });
    // The loop spins until stop is set, so a 20 ms wait must time out. This proves that start
    // returned without waiting for the loop.
    EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    stop = true;
    loop.wait();
    EXPECT_TRUE(ended);
}

TEST(Workers, APostedJobThatThrowsIsLoggedAndTheOthersGoOn) {
    static std::mutex logMutex;
    static QStringList logged;
    // The handler is a captureless lambda converted to a function pointer, which is why the log
    // and its mutex are static. The previous handler is restored before the checks.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard lock(logMutex);
        logged << text;
    });
    std::atomic<bool> ran = false;
    engine::workers::post([] { throw std::runtime_error("broken"); }, "A failing job");
    engine::workers::post([&] { ran = true; }, "A fine job");
    ASSERT_TRUE(engine::workers::waitForDone(10000));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ran);
    std::lock_guard lock(logMutex);
    // The logged line is the job's description, then " failed: ", then the exception's what(), as
    // in "A failing job failed: broken".
    EXPECT_TRUE(logged.contains(QStringLiteral("A failing job failed: broken"))) << logged.join('\n').toStdString();
}
