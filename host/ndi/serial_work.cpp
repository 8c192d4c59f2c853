/*
 * Queues jobs and has at most one drain running on the runner at a time; that drain pops and runs
 * jobs in order until the queue is empty, then wakes anyone in waitIdle.
 */
#include "host/ndi/serial_work.h"

void SerialWork::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // A drain is already running and will pick this job up; only a post to an idle queue
        // starts a new drain.
        if (running_) return;
        running_ = true;
    }
    runner_([this] { drain(); });
}

void SerialWork::drain() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                // Cleared under the same lock as the emptiness check, so a job posted right after
                // starts a fresh drain.
                running_ = false;
                idle_.notify_all();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so a job can post further jobs.
        job();
    }
}

void SerialWork::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}
