#pragma once

#include "engine/codec.h"
#include "engine/platform_exception.h"
#include "engine/messenger.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace engine {

// Completes one incoming method call exactly once; later completions are ignored.
class MethodResult {
public:
    explicit MethodResult(Messenger::Reply reply) : reply_(std::move(reply)) {}
    void success(const Value& result = {});
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const Value& details = {});
    void notImplemented();

private:
    Messenger::Reply reply_;
};

// The channel itself failed: nobody answered the method in time, or nobody
// serves it. The other end said nothing, so there is no message of its own.
class ChannelUnanswered : public PlatformException {
public:
    using PlatformException::PlatformException;
};

class MethodChannel {
public:
    using CallHandler =
        std::function<void(const codec::MethodCall& call, std::shared_ptr<MethodResult> result)>;

    MethodChannel(Messenger& messenger, QString name);

    const QString& name() const { return name_; }

    static constexpr std::chrono::seconds kCallLimit{30};

    // Raises PlatformException for an error reply, and ChannelUnanswered with
    // code "notImplemented" when nobody answers the method or the channel, or
    // with code "timeout" when no answer arrives within `limit`.
    QCoro::Task<Value> invoke(std::string method, Value arguments = {},
                              std::chrono::milliseconds limit = kCallLimit);

    // A handler that throws answers with an error ("handlerFailed"); one that
    // drops its result without answering answers "noReply".
    void setMethodCallHandler(CallHandler handler);

private:
    Messenger& messenger_;
    QString name_;
};

}  // namespace engine
