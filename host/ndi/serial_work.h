#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Runs posted jobs off the UI thread, one at a time and in the order posted,
// so that what they share needs no lock of its own.
class SerialWork {
public:
    // Runs one function on a worker thread.
    using Runner = std::function<void(std::function<void()>)>;

    explicit SerialWork(Runner runner) : runner_(std::move(runner)) {}
    ~SerialWork() { waitIdle(); }
    SerialWork(const SerialWork&) = delete;
    SerialWork& operator=(const SerialWork&) = delete;

    void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void waitIdle();

private:
    void drain();

    Runner runner_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
};
