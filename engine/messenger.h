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
class Messenger : public QObject {
    Q_OBJECT
public:
    // Empty optional: nobody handles the channel.
    using Reply = std::function<void(std::optional<Bytes>)>;
    using Handler = std::function<void(const Bytes& message, Reply reply)>;

    using QObject::QObject;

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;

    // Safe to call from any thread: the message is queued to the UI thread.
    void send(const QString& channel, Bytes message, Reply onReply = {});

private:
    void deliver(const QString& channel, const Bytes& message, Reply onReply);
    std::map<QString, Handler> handlers_;
};

}  // namespace engine
