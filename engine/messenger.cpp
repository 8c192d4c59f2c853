#include "engine/messenger.h"

#include <QMetaObject>
#include <QPointer>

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

void Messenger::deliver(const QString& channel, const Bytes& message, Reply onReply) {
    // The reply, too, is queued, and at most one is passed on.
    QPointer<Messenger> self(this);
    auto answered = std::make_shared<bool>(false);
    Reply reply = [self, answered, onReply = std::move(onReply)](std::optional<Bytes> bytes) {
        if (*answered || !self) return;
        *answered = true;
        if (!onReply) return;
        QMetaObject::invokeMethod(
            self.data(), [onReply, bytes = std::move(bytes)]() { onReply(bytes); },
            Qt::QueuedConnection);
    };
    const auto& handlers = peer_ ? peer_->handlers_ : handlers_;
    auto it = handlers.find(channel);
    if (it == handlers.end()) {
        reply(std::nullopt);
        return;
    }
    Handler handler = it->second;  // a handler may replace itself while running
    handler(message, reply);
}

}  // namespace engine
