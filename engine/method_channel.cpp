/*
 * Implements both ends of a named method channel. invoke encodes a call, sends it through the
 * messenger and suspends on a PendingReply until either the reply callback or a single-shot timer
 * emits arrived. setMethodCallHandler decodes incoming calls and hands the handler a MethodResult
 * that wraps the messenger's reply. MethodResult completes through std::exchange, so the first
 * completion clears the reply and any later one finds it null and does nothing.
 */
#include "engine/method_channel.h"

#include "engine/platform_exception.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

namespace engine {

void MethodResult::success(const Value& result) {
    if (reply_) std::exchange(reply_, nullptr)(codec::encodeSuccess(result));
}

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const Value& details) {
    if (reply_) std::exchange(reply_, nullptr)(codec::encodeError(code, message, details));
}

void MethodResult::notImplemented() {
    // Answers with empty bytes rather than an absent reply.
    if (reply_) std::exchange(reply_, nullptr)(Bytes{});
}

MethodChannel::MethodChannel(Messenger& messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

namespace {
// Carries one reply from the messenger's callback to the awaiting coroutine.
class PendingReply : public QObject {
    Q_OBJECT
public:
    std::optional<Bytes> bytes;
    bool done = false;
signals:
    void arrived();
};
}  // namespace

QCoro::Task<Value> MethodChannel::invoke(std::string method, Value arguments,
                                         std::chrono::milliseconds limit) {
    // Shared so the messenger's callback keeps the holder alive even if this coroutine is
    // destroyed before the reply comes.
    auto pending = std::make_shared<PendingReply>();
    // The method name is moved into the encoded call, so a copy is kept for the timeout message.
    const std::string name = method;
    messenger_.send(name_, codec::encodeMethodCall({std::move(method), std::move(arguments)}),
                    [pending](std::optional<Bytes> bytes) {
                        pending->bytes = std::move(bytes);
                        pending->done = true;
                        emit pending->arrived();
                    });
    // Messenger replies are queued, so this normally holds; the check avoids waiting for a signal
    // that was already emitted.
    if (!pending->done) {
        QTimer timer;
        timer.setSingleShot(true);
        // The timeout emits the same signal as a reply, so only done tells a real answer from an
        // expired limit.
        QObject::connect(&timer, &QTimer::timeout, pending.get(), &PendingReply::arrived);
        timer.start(limit);
        co_await qCoro(pending.get(), &PendingReply::arrived);
        if (!pending->done) {
            throw ChannelUnanswered("timeout", "No answer to " + name + " on channel " +
                                                   name_.toStdString() + " in time.");
        }
    }
    // An empty optional is the messenger's sign that no handler serves the channel.
    if (!pending->bytes) {
        throw ChannelUnanswered("notImplemented",
                                "No handler for channel " + name_.toStdString() + ".");
    }
    co_return codec::decodeReply(*pending->bytes);
}

void MethodChannel::setMethodCallHandler(CallHandler handler) {
    if (!handler) {
        messenger_.removeHandler(name_);
        return;
    }
    messenger_.setHandler(name_, [handler = std::move(handler)](const Bytes& message,
                                                                 Messenger::Reply reply) {
        codec::MethodCall call;
        try {
            call = codec::decodeMethodCall(message);
        } catch (const codec::CodecError& e) {
            // A payload that fails to decode is answered here and never reaches the handler.
            reply(codec::encodeError("malformed", std::string(e.what()), {}));
            return;
        }
        // If the handler drops this result unanswered, the last reply copy goes with it and the
        // messenger answers "noReply".
        handler(call, std::make_shared<MethodResult>(std::move(reply)));
    });
}

}  // namespace engine

#include "method_channel.moc"
