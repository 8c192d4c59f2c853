#pragma once

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "host/ndi/ndi_runtime.h"
#include "host/ndi/serial_work.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <future>

struct NdiServiceOptions {
    QStringList runtimeCandidates = ndiRuntimeCandidates();
    // How long a connected source may send no video before the app is told
    // that the picture is gone.
    std::chrono::milliseconds quietLimit{5000};
};

// The host's NDI receiver on the `veltrane/ndi` channel: lists sources,
// receives one of them on a worker of its own, and hands every changed
// picture to the app as a JPEG still. The channel lives on the UI thread;
// what blocks (the runtime, the finder, starting and stopping the receiver)
// runs on a worker one call at a time, and the receiver thread captures,
// hashes and encodes.
class NdiReceiverService {
public:
    static constexpr const char* kChannel = "veltrane/ndi";
    // Posted by the receiver thread to `window` when something waits in the slot.
    static constexpr QEvent::Type kFrameReadyEvent = QEvent::Type(QEvent::User + 77);

    NdiReceiverService(engine::Messenger& messenger, QObject* window,
                       NdiServiceOptions options = {});
    ~NdiReceiverService();
    NdiReceiverService(const NdiReceiverService&) = delete;
    NdiReceiverService& operator=(const NdiReceiverService&) = delete;

    // Consumes the frame-ready event by delivering what waits; false for
    // every other event.
    bool handleEvent(QEvent* event);
    // Stops the receiver (its thread joined before the receiver is
    // destroyed), then releases the finder, the runtime and the channel.
    void shutDown();

private:
    void onCall(const engine::codec::MethodCall& call, engine::MethodResult& result);
    engine::Value status();
    engine::Value listSources();
    void connect(const engine::Value& arguments, engine::MethodResult& result);
    void disconnect();
    void receive(ndi::Receiver receiver, std::string source);
    // Waits `time` on the receiver thread, or less when the receiver is stopped.
    void idle(std::chrono::milliseconds time);
    void notifyStatus();
    void deliver();

    engine::Messenger& messenger_;
    QObject* window_;
    // Answers go back to the UI thread through this; gone with the service.
    QObject replies_;
    NdiServiceOptions options_;
    std::optional<engine::MethodChannel> channel_;
    NdiRuntime runtime_;
    ndi::Finder finder_ = nullptr;
    ndi::Receiver receiver_ = nullptr;
    // The receiver loop, on a worker of its own while connected.
    std::future<void> receiving_;
    std::atomic<bool> running_{false};
    std::atomic<bool> signalLost_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::string source_;
    // Owned by the receiver loop while it runs, by the calls otherwise.
    std::uint64_t lastHash_ = 0;

    // What the receiver thread leaves for the UI thread: only the newest
    // picture waits, so a slow UI never builds a queue.
    struct Slot {
        engine::Bytes jpeg;
        std::string source;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool framePending = false;
        bool statusPending = false;
    };
    std::mutex slotMutex_;
    Slot slot_;

    std::atomic<bool> closing_{false};
    // Last, so that it is gone before anything its jobs use.
    SerialWork work_;
};
