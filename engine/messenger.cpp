#include "engine/messenger.h"

#include "engine/codec.h"

#include <QMetaObject>
#include <QPointer>
#include <exception>

namespace engine {

void Messenger::pair(Messenger& a, Messenger& b) {
    a.peer_ = &b;
    b.peer_ = &a;
}

void Messenger::setHandler(const QString& channel, Handler handler) {
    if (!handler) {
        removeHandler(channel);
        return;
    }
    handlers_[channel] = std::move(handler);
}

void Messenger::removeHandler(const QString& channel) { handlers_.erase(channel); }

bool Messenger::hasHandler(const QString& channel) const { return handlers_.count(channel) > 0; }

void Messenger::send(const QString& channel, Bytes message, Reply onReply) {
    QMetaObject::invokeMethod(
        this,
        [this, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            deliver(channel, message, std::move(onReply));
        },
        Qt::QueuedConnection);
}

namespace {

// Answers for a handler that let go of its reply without answering, so the
// caller never waits for ever. Runs when the last copy of the reply is gone.
struct Unanswered {
    explicit Unanswered(Messenger::Reply reply) : answer(std::move(reply)) {}
    Unanswered(const Unanswered&) = delete;
    Unanswered& operator=(const Unanswered&) = delete;
    Messenger::Reply answer;
    ~Unanswered() {
        if (answer) answer(codec::encodeError("noReply", "The method ended without an answer.", {}));
    }
};

}  // namespace

void Messenger::deliver(const QString& channel, const Bytes& message, Reply onReply) {
    // The reply, too, is queued, and at most one is passed on.
    QPointer<Messenger> self(this);
    auto answered = std::make_shared<bool>(false);
    Reply once = [self, answered, onReply = std::move(onReply)](std::optional<Bytes> bytes) {
        if (*answered || !self) return;
        *answered = true;
        if (!onReply) return;
        QMetaObject::invokeMethod(
            self.data(), [onReply, bytes = std::move(bytes)]() { onReply(bytes); },
            Qt::QueuedConnection);
    };
    // Only the copies of the reply keep the guard, and this function keeps one
    // until a throwing handler has been answered for.
    Reply reply = [once, guard = std::make_shared<Unanswered>(once)](
                      std::optional<Bytes> bytes) { once(std::move(bytes)); };
    const auto& handlers = peer_ ? peer_->handlers_ : handlers_;
    auto it = handlers.find(channel);
    if (it == handlers.end()) {
        reply(std::nullopt);
        return;
    }
    Handler handler = it->second;  // a handler may replace itself while running
    try {
        handler(message, reply);
    } catch (const std::exception& e) {
        once(codec::encodeError("handlerFailed", std::string(e.what()), {}));
    } catch (...) {
        once(codec::encodeError("handlerFailed", std::nullopt, {}));
    }
}

}  // namespace engine
