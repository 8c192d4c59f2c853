/*
 * Bridges the NDI runtime to the app over a message channel. Calls arriving on the UI thread are
 * run one at a time on a SerialWork queue, and each answer is queued back to the UI thread through
 * `replies_`. A successful connect starts a receive loop on a separate worker. That loop captures
 * video, skips pictures whose sampled hash is unchanged, encodes the rest as JPEG and leaves only
 * the newest in `slot_`, then posts an event to the window. handleEvent drains the slot on the UI
 * thread and sends a frame call, plus a status call when the signal was lost or came back.
 */
#include "host/ndi/ndi_receiver_service.h"

#include "engine/workers.h"
#include "host/ndi/frame_change_hash.h"
#include "host/ndi/jpeg_encoder.h"

#include <QCoreApplication>

#include <algorithm>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

// The message whenever the runtime cannot be loaded, in status, listSources and connect alike.
const char* const kInstallHint = "Install NDI Tools / NDI Runtime, then restart Studio.";
const char* const kNoSourcesYet =
    "No NDI sources on this network yet. Enable NDI output in EasyWorship, vMix, or OBS.";
// Each capture waits at most this long for a frame, and the back-off never exceeds it.
constexpr std::uint32_t kCaptureTimeoutMs = 200;
// A runtime whose sender has left may answer every capture at once instead of
// waiting: under this, the loop waits by itself, longer each time up to one
// capture's timeout, so that it never spins.
constexpr std::chrono::milliseconds kAnsweredAtOnce{20};
// Doubling from here gives waits of 10, 20, 40, 80 and 160 ms, then 200 ms each time after.
constexpr std::chrono::milliseconds kFirstBackOff{10};
// Each listSources call blocks for up to this long while the finder looks for sources.
constexpr std::uint32_t kSourceWaitMs = 400;

// 4-byte pixels the encoder can read within the frame's own rows.
bool usable(const ndi::VideoFrame& frame) {
    // A 1920-pixel row needs a stride of at least 7680 bytes; a shorter stride would make the hash
    // and the encoder read past the row.
    return frame.data && frame.xres > 0 && frame.yres > 0 &&
           (frame.fourCc == ndi::kFourCcBgra || frame.fourCc == ndi::kFourCcBgrx) &&
           frame.lineStrideInBytes / 4 >= frame.xres;
}

// The runtime may give null text (a source's address, for one), which becomes an empty string.
std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

NdiReceiverService::NdiReceiverService(engine::Messenger& messenger, QObject* window,
                                       NdiServiceOptions options)
    : messenger_(messenger),
      window_(window),
      options_(std::move(options)),
      runtime_(options_.runtimeCandidates),
      work_([](std::function<void()> job) { engine::workers::post(std::move(job), "NDI receiver call"); }) {
    channel_.emplace(messenger_, QString::fromLatin1(kChannel));
    // Loading the runtime, waiting for sources and stopping a receiver all
    // block: they run on the worker, one call at a time, and the answer is
    // handed back on the UI thread, where the channel lives.
    messenger_.setHandler(channel_->name(), [this](const engine::Bytes& message, engine::Messenger::Reply reply) {
        // The message and the reply are copied into the job, since the job runs later on another
        // thread.
        work_.post([this, message, reply] {
            std::optional<engine::Bytes> answer;
            // The result only records the answer; the answer is sent after the job, from the UI
            // thread.
            engine::MethodResult result([&answer](std::optional<engine::Bytes> bytes) { answer = std::move(bytes); });
            try {
                // Once shutDown has set closing_, queued calls answer with an error instead of
                // touching the runtime.
                if (closing_)
                    result.error("closing", std::string("The NDI receiver is closing."));
                else
                    onCall(engine::codec::decodeMethodCall(message), result);
            } catch (const std::exception& e) {
                // Any std::exception from decoding or handling the call, not only a decoding one,
                // is answered as "malformed".
                result.error("malformed", std::string(e.what()));
            }
            // Queued on `replies_`, a member of the service, so the reply runs on the UI thread
            // and is dropped if the service is gone first.
            QMetaObject::invokeMethod(&replies_, [reply, answer] { reply(answer); }, Qt::QueuedConnection);
        });
    });
}

NdiReceiverService::~NdiReceiverService() { shutDown(); }

void NdiReceiverService::onCall(const engine::codec::MethodCall& call,
                                engine::MethodResult& result) {
    if (call.method == "status") {
        result.success(status());
    } else if (call.method == "listSources") {
        result.success(listSources());
    } else if (call.method == "connect") {
        connect(call.arguments, result);
    } else if (call.method == "disconnect") {
        // Answers ok even when nothing was connected.
        disconnect();
        result.success(Value(ValueMap{{Value("ok"), Value(true)}}));
    } else {
        result.notImplemented();
    }
}

Value NdiReceiverService::status() {
    // Asking for status loads the runtime if needed, so the first call can block while it loads.
    const bool available = runtime_.ensureReady();
    const bool connected = running_.load();
    const bool lost = connected && signalLost_.load();
    // The install hint stays unless the runtime is available; after that, a lost signal wins over
    // receiving, and receiving wins over "ready".
    std::string message = kInstallHint;
    if (available && lost) {
        message = "No picture from " + source_ + " — check that it is on and sending NDI.";
    } else if (available && connected) {
        message = "Receiving " + source_;
    } else if (available) {
        message = "NDI runtime ready";
    }
    return Value(ValueMap{
        {Value("available"), Value(available)},
        {Value("connected"), Value(connected)},
        {Value("source"), Value(source_)},
        {Value("message"), Value(message)},
        {Value("signal"), Value(connected && !lost)},
    });
}

Value NdiReceiverService::listSources() {
    const Value unavailable(ValueMap{
        {Value("available"), Value(false)},
        {Value("sources"), Value(ValueList{})},
        {Value("message"), Value(kInstallHint)},
    });
    if (!runtime_.ensureReady()) return unavailable;
    const NdiEntryPoints& api = runtime_.api();
    // The finder is created once and kept until shutDown, so it keeps discovering between calls.
    if (!finder_) {
        // Local sources are shown, with the default groups and no extra addresses.
        const ndi::FinderSettings settings{true, nullptr, nullptr};
        finder_ = api.findCreate(&settings);
        if (!finder_) return unavailable;
    }
    // The wait's result is ignored; the current list is read either way.
    api.findWaitForSources(finder_, kSourceWaitMs);
    std::uint32_t count = 0;
    const ndi::Source* found = api.findGetCurrentSources(finder_, &count);
    ValueList sources;
    for (std::uint32_t i = 0; found && i < count; ++i) {
        sources.emplace_back(ValueMap{
            {Value("name"), Value(textOrEmpty(found[i].ndiName))},
            {Value("url"), Value(textOrEmpty(found[i].urlAddress))},
        });
    }
    // The no-sources hint is sent only when the runtime works but the list came back empty.
    const bool none = sources.empty();
    return Value(ValueMap{
        {Value("available"), Value(true)},
        {Value("sources"), Value(std::move(sources))},
        {Value("message"), Value(none ? kNoSourcesYet : "")},
    });
}

void NdiReceiverService::connect(const Value& arguments, engine::MethodResult& result) {
    std::string name;
    // The arguments may be a map holding "name" or a bare string; anything else leaves the name
    // empty and is refused.
    const Value* given = arguments.getIf<ValueMap>() ? arguments.find("name") : &arguments;
    if (const auto* text = given ? given->getIf<std::string>() : nullptr) name = *text;
    if (name.empty()) {
        result.error("bad_args", std::string("NDI source name required"));
        return;
    }
    if (!runtime_.ensureReady()) {
        result.error("ndi_connect", std::string(kInstallHint));
        return;
    }
    // Any current connection is stopped first, so at most one receiver and one loop exist at a
    // time.
    disconnect();
    // The settings point into `name`, which outlives the recvCreate call.
    const ndi::ReceiverSettings settings{{name.c_str(), nullptr},
                                         ndi::kColorBgrxBgra,
                                         ndi::kBandwidthHighest,
                                         false,
                                         "Veltrane Studio"};
    receiver_ = runtime_.api().recvCreate(&settings);
    if (!receiver_) {
        result.error("ndi_connect", std::string("Could not connect to that NDI source."));
        return;
    }
    source_ = name;
    // Set before the loop starts, so that the loop's first check passes.
    running_ = true;
    // The loop gets its own copies of the handle and the name, so it never reads receiver_ or
    // source_, which the calls change.
    receiving_ = engine::workers::start([this, receiver = receiver_, name] { receive(receiver, name); });
    result.success(Value(ValueMap{{Value("ok"), Value(true)}, {Value("source"), Value(name)}}));
}

void NdiReceiverService::idle(std::chrono::milliseconds time) {
    std::unique_lock lock(wakeMutex_);
    // disconnect clears running_ under wakeMutex_, so its notify cannot slip in between this
    // predicate check and the wait.
    wake_.wait_for(lock, time, [this] { return !running_.load(); });
}

void NdiReceiverService::disconnect() {
    {
        std::lock_guard lock(wakeMutex_);
        running_ = false;
    }
    wake_.notify_all();
    // Waits for the loop to end before the receiver it captures from is destroyed; the loop
    // notices within about one capture timeout.
    if (receiving_.valid()) receiving_.get();
    // recvDestroy is one of the optional entry points and may be missing.
    if (receiver_ && runtime_.api().recvDestroy) runtime_.api().recvDestroy(receiver_);
    receiver_ = nullptr;
    source_.clear();
    // The first picture of the next connection is then always sent.
    lastHash_ = 0;
    signalLost_ = false;
    // A still of the ended connection must not reach the app after it.
    std::lock_guard lock(slotMutex_);
    slot_.framePending = false;
    slot_.jpeg.clear();
}

void NdiReceiverService::receive(ndi::Receiver receiver, std::string source) {
    JpegEncoder encoder;
    const NdiEntryPoints& api = runtime_.api();
    // Starting the clock at connect means a source that never sends is still reported lost after
    // quietLimit.
    auto lastVideo = std::chrono::steady_clock::now();
    std::chrono::milliseconds backOff{0};
    while (running_.load()) {
        ndi::VideoFrame frame{};
        const auto asked = std::chrono::steady_clock::now();
        const ndi::FrameType type =
            api.recvCapture(receiver, &frame, nullptr, nullptr, kCaptureTimeoutMs);
        const auto now = std::chrono::steady_clock::now();
        if (type != ndi::kFrameVideo) {
            // A non-video answer returning in under 20 ms counts as answered at once and grows the
            // wait; one that really waited resets it.
            if (now - asked < kAnsweredAtOnce) {
                backOff = std::clamp(backOff * 2, kFirstBackOff, std::chrono::milliseconds(kCaptureTimeoutMs));
                idle(backOff);
            } else {
                backOff = std::chrono::milliseconds(0);
            }
            // Reported once per quiet spell: with the default limit, after five seconds without
            // video, and not again until video returns.
            if (!signalLost_ && now - lastVideo >= options_.quietLimit) {
                signalLost_ = true;
                // When the source returns, its first picture is sent even if unchanged.
                lastHash_ = 0;
                notifyStatus();
            }
            continue;
        }
        lastVideo = now;
        backOff = std::chrono::milliseconds(0);
        // The first video after a loss clears the flag and tells the app, whatever the picture
        // holds.
        if (signalLost_) {
            signalLost_ = false;
            notifyStatus();
        }
        if (!usable(frame)) {
            // Each captured frame must be given back to the runtime, on every path out of this
            // iteration.
            api.recvFreeVideo(receiver, &frame);
            continue;
        }
        const std::uint64_t hash =
            frameChangeHash(frame.data, frame.xres, frame.yres, frame.lineStrideInBytes);
        if (hash == lastHash_) {
            api.recvFreeVideo(receiver, &frame);
            continue;
        }
        // Recorded before encoding: a picture that fails to encode is not retried.
        lastHash_ = hash;
        // The frame is freed right after encoding, before the slot's lock is taken.
        engine::Bytes jpeg =
            encoder.encodeBgrx(frame.data, frame.xres, frame.yres, frame.lineStrideInBytes);
        const std::int32_t width = frame.xres;
        const std::int32_t height = frame.yres;
        api.recvFreeVideo(receiver, &frame);
        if (jpeg.empty()) continue;
        {
            std::lock_guard lock(slotMutex_);
            // Overwrites any picture not yet delivered, so only the newest waits.
            slot_.jpeg = std::move(jpeg);
            slot_.source = source;
            slot_.width = width;
            slot_.height = height;
            slot_.framePending = true;
        }
        // One event per picture; an event whose slot an earlier event already emptied finds
        // nothing and returns.
        QCoreApplication::postEvent(window_, new QEvent(kFrameReadyEvent));
    }
}

void NdiReceiverService::notifyStatus() {
    {
        std::lock_guard lock(slotMutex_);
        // Status shares the slot and the event with pictures, so the UI thread has one place to
        // look.
        slot_.statusPending = true;
    }
    QCoreApplication::postEvent(window_, new QEvent(kFrameReadyEvent));
}

bool NdiReceiverService::handleEvent(QEvent* event) {
    if (event->type() != kFrameReadyEvent) return false;
    deliver();
    return true;
}

void NdiReceiverService::deliver() {
    Slot taken;
    {
        std::lock_guard lock(slotMutex_);
        if (!slot_.framePending && !slot_.statusPending) return;
        // Taken under the lock and sent outside it, so the receiver thread never waits on a send.
        taken = std::move(slot_);
        slot_ = Slot{};
    }
    // After shutDown the channel is gone, so a late event sends nothing.
    if (!channel_) return;
    const QString channel = QString::fromLatin1(kChannel);
    // The host tells the app, too, when the picture goes and comes back;
    // the status is put together where the receiver's state is kept.
    if (taken.statusPending)
        work_.post([this, channel] {
            if (closing_) return;
            engine::Bytes call = engine::codec::encodeMethodCall({"status", status()});
            QMetaObject::invokeMethod(
                &replies_, [this, channel, call] { if (channel_) messenger_.send(channel, call); },
                Qt::QueuedConnection);
        });
    // A status-only event sends no frame.
    if (!taken.framePending || taken.jpeg.empty()) return;
    messenger_.send(channel, engine::codec::encodeMethodCall(
                                 {"frame", Value(ValueMap{
                                               {Value("jpeg"), Value(std::move(taken.jpeg))},
                                               {Value("source"), Value(std::move(taken.source))},
                                               {Value("width"), Value(taken.width)},
                                               {Value("height"), Value(taken.height)},
                                           })}));
}

void NdiReceiverService::shutDown() {
    // Calls still queued are answered that the receiver is closing; the one
    // running, if any, is waited for.
    closing_ = true;
    // Waits for the running job and every queued one, each of which now answers with the closing
    // error.
    work_.waitIdle();
    // The loop and the receiver go before the finder, and both go before the runtime, since
    // unloading requires every finder and receiver to be gone.
    disconnect();
    if (finder_ && runtime_.api().findDestroy) runtime_.api().findDestroy(finder_);
    finder_ = nullptr;
    runtime_.unload();
    // Running this a second time, as the destructor does after an explicit call, finds nothing
    // left to release.
    if (channel_) {
        messenger_.removeHandler(channel_->name());
        channel_.reset();
    }
}
