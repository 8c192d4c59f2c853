#pragma once

#include "engine/value.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace engine {

// Carries encoded messages between the app and native code by channel name.
// Every handler and every reply runs later on the UI thread, never inside the
// caller's own call, and gets its own copy of the bytes.
//
// The engine pairs two messengers, the app's end and the native end, so that
// both may handle calls on one channel: what one end sends, the other end's
// handler answers. A messenger without a peer answers its own sends.
class Messenger : public QObject {
    Q_OBJECT
public:
    // Empty optional: nobody handles the channel.
    using Reply = std::function<void(std::optional<Bytes>)>;
    using Handler = std::function<void(const Bytes& message, Reply reply)>;

    using QObject::QObject;

    // Makes `a` and `b` the two ends of every channel. Both must live equally long.
    static void pair(Messenger& a, Messenger& b);

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;

    // Safe to call from any thread: the message is queued to the UI thread.
    void send(const QString& channel, Bytes message, Reply onReply = {});

private:
    void deliver(const QString& channel, const Bytes& message, Reply onReply);
    std::map<QString, Handler> handlers_;
    Messenger* peer_ = nullptr;
};

}  // namespace engine
