/*
 * Mirrors the host's NDI receiver over one method channel: it calls out for status, the source
 * list, connect and disconnect, and takes the host's own "frame" and "status" calls through a
 * handler that ensureListen installs once. Each public task except disconnect and dispose calls
 * ensureListen first. Status lands in the same fields whether refreshStatus fetched it or the host
 * pushed it, and each change ends in notify, which goes silent once dispose has run. wanted_ is
 * set at connect and cleared at disconnect, and it alone decides which stills onFrame keeps.
 */
#include "app/services/ndi_bridge.h"

#include "engine/method_channel.h"

#include <QPointer>

#include <stdexcept>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

// A value of the wrong type in the host's answer or event.
class BadValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text under `key`; nothing when absent or null; raises for another type.
std::optional<QString> optText(const Value& map, const char* key) {
    // A missing key and an explicit null both read as absent; any other non-text value throws
    // BadValue, which the caller's catch turns into dropping the whole event or answer.
    const Value* v = map.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (const auto* text = v->getIf<std::string>()) return QString::fromStdString(*text);
    throw BadValue(std::string(key) + " is not a text");
}

bool isTrue(const Value& map, const char* key) {
    // Only a real boolean true counts: absent, null, a number or a text all read as false.
    const Value* v = map.find(key);
    return v && v->getIf<bool>() && *v->getIf<bool>();
}

bool isNumberOrAbsent(const Value& map, const char* key) {
    const Value* v = map.find(key);
    // An integer or a double passes; a text or a list under the key makes the size check in
    // onFrame throw.
    return !v || v->isNull() || v->asInt() || v->getIf<double>();
}

// Bytes as they come, or a list of integers copied; nothing for anything else.
QByteArray jpegOf(const Value* v) {
    if (!v) return {};
    if (const auto* bytes = v->getIf<engine::Bytes>())
        return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    const auto* list = v->getIf<ValueList>();
    if (!list) return {};
    QByteArray copy;
    copy.reserve(qsizetype(list->size()));
    // A single item that is not an integer empties the whole result, so onFrame drops the still
    // rather than passing on partial bytes.
    for (const Value& item : *list) {
        const auto n = item.asInt();
        if (!n) return {};
        copy.append(char(*n));
    }
    return copy;
}

}  // namespace

NdiBridge::NdiBridge(engine::Messenger& messenger, QObject* parent)
    : QObject(parent), messenger_(messenger) {}

void NdiBridge::notify() {
    if (!disposed_) emit changed();
}

void NdiBridge::ensureListen() {
    // The handler is installed once per bridge; later calls return at once.
    if (listening_) return;
    listening_ = true;
    QPointer<NdiBridge> self(this);
    engine::MethodChannel(messenger_, QString::fromLatin1(kChannel))
        .setMethodCallHandler([self](const engine::codec::MethodCall& call,
                                     std::shared_ptr<engine::MethodResult> result) {
            // The host always gets success, even when the bridge is gone or the event was
            // malformed and dropped; the QPointer keeps a late call from touching a deleted
            // bridge.
            if (self) self->onHostCall(call);
            result->success();
        });
}

void NdiBridge::onHostCall(const engine::codec::MethodCall& call) {
    if (!call.arguments.getIf<ValueMap>()) return;
    try {
        if (call.method == "frame") onFrame(call.arguments);
        // The host also reports when the picture goes and comes back.
        else if (call.method == "status")
            applyStatus(call.arguments);
    } catch (const BadValue&) {
        // A malformed event is dropped whole.
    }
}

void NdiBridge::onFrame(const Value& event) {
    if (!wanted_) return;
    QByteArray jpeg = jpegOf(event.find("jpeg"));
    // A still without usable bytes is dropped before the type checks below, so it never raises.
    if (jpeg.isEmpty()) return;
    const std::optional<QString> named = optText(event, "source");
    if (!isNumberOrAbsent(event, "width") || !isNumberOrAbsent(event, "height"))
        throw BadValue("the picture's size is not a number");
    // The host is shared: what it still sends of another source belongs to
    // a connection this bridge left, or never made.
    if (named && *named != *wanted_) return;
    // Without a "source" field the still is credited to the wanted source: wanted "CAM 1" and no
    // source give NdiFrame{jpeg, "CAM 1"}.
    NdiFrame frame{std::move(jpeg), named.value_or(*wanted_)};
    lastFrame_ = frame;
    // The listener is copied first, so it may replace or clear itself through setFrameListener
    // while it runs.
    if (FrameListener listener = frameListener_) listener(frame);
    notify();
}

void NdiBridge::applyStatus(const Value& answer) {
    if (!answer.getIf<ValueMap>()) return;
    // Both texts are read before any field is written, so a wrong type raises with the state
    // untouched.
    auto source = optText(answer, "source");
    auto message = optText(answer, "message");
    const Value* signal = answer.find("signal");
    available_ = isTrue(answer, "available");
    connected_ = isTrue(answer, "connected");
    // Signal defaults to true when absent or not a boolean, so signalLost reports only an explicit
    // false.
    signal_ = signal && signal->getIf<bool>() ? *signal->getIf<bool>() : true;
    source_ = std::move(source);
    message_ = message.value_or(QString());
    notify();
}

QCoro::Task<> NdiBridge::refreshStatus() {
    ensureListen();
    QPointer<NdiBridge> self(this);
    engine::MethodChannel channel(messenger_, QString::fromLatin1(kChannel));
    bool failed = false;
    try {
        Value answer = co_await channel.invoke("status");
        if (!self) co_return;
        applyStatus(answer);
    } catch (...) {
        // A BadValue from applyStatus also lands here, so a malformed answer is shown the same way
        // as an unreachable host: unavailable, with kNotAvailable as the message.
        failed = true;
    }
    if (!failed || !self) co_return;
    available_ = false;
    message_ = QString::fromLatin1(kNotAvailable);
    notify();
}

QCoro::Task<> NdiBridge::listSources() {
    ensureListen();
    QPointer<NdiBridge> self(this);
    engine::MethodChannel channel(messenger_, QString::fromLatin1(kChannel));
    try {
        Value answer = co_await channel.invoke("listSources");
        if (!self) co_return;
        // An answer that is not a map changes nothing but still notifies below.
        if (answer.getIf<ValueMap>()) {
            auto message = optText(answer, "message");
            const Value* listed = answer.find("sources");
            if (listed && !listed->isNull() && !listed->getIf<ValueList>())
                throw BadValue("sources is not a list");
            const ValueList none;
            const ValueList& entries =
                listed && listed->getIf<ValueList>() ? *listed->getIf<ValueList>() : none;
            QList<NdiSource> sources;
            for (const Value& entry : entries) {
                if (!entry.getIf<ValueMap>()) continue;
                optText(entry, "url");  // unused, but must be a text when given
                QString name = optText(entry, "name").value_or(QString());
                // Entries without a name or with an empty one are skipped; a mistyped name or url
                // fails the whole list through the catch below.
                if (!name.isEmpty()) sources.append(NdiSource{std::move(name)});
            }
            available_ = isTrue(answer, "available");
            message_ = message.value_or(QString());
            sources_ = std::move(sources);
        }
    } catch (...) {
        if (!self) co_return;
        available_ = false;
        sources_.clear();
        message_ = QString::fromLatin1(kNotAvailable);
    }
    if (self) notify();
}

QCoro::Task<> NdiBridge::connect(QString name) {
    ensureListen();
    QPointer<NdiBridge> self(this);
    engine::MethodChannel channel(messenger_, QString::fromLatin1(kChannel));
    Value arguments(ValueMap{{Value("name"), Value(name.toStdString())}});
    // Set before the request, so stills of this name that arrive while the host is still answering
    // are already kept.
    wanted_ = name;
    std::exception_ptr refused;
    try {
        co_await channel.invoke("connect", std::move(arguments));
    } catch (...) {
        refused = std::current_exception();
    }
    if (!self) co_return;
    if (refused) {
        co_await syncStatus();
        // After a refusal the wanted source follows what the host reports, either the connection
        // still in place or none, and then the host's exception reaches the caller.
        if (self) wanted_ = connected_ ? source_ : std::nullopt;
        std::rethrow_exception(refused);
    }
    source_ = name;
    connected_ = true;
    signal_ = true;
    notify();
}

QCoro::Task<> NdiBridge::syncStatus() {
    QPointer<NdiBridge> self(this);
    engine::MethodChannel channel(messenger_, QString::fromLatin1(kChannel));
    try {
        Value answer = co_await channel.invoke("status");
        if (self) applyStatus(answer);
    } catch (...) {
        // The next refresh asks again.
    }
}

QCoro::Task<> NdiBridge::disconnect() {
    // Cleared before asking, so onFrame drops any still that arrives while the host answers.
    wanted_.reset();
    QPointer<NdiBridge> self(this);
    engine::MethodChannel channel(messenger_, QString::fromLatin1(kChannel));
    try {
        co_await channel.invoke("disconnect");
    } catch (...) {
        // Whatever the host says, the app is no longer receiving.
    }
    if (!self) co_return;
    connected_ = false;
    signal_ = true;
    source_.reset();
    lastFrame_.reset();
    notify();
}

QCoro::Task<> NdiBridge::dispose() {
    frameListener_ = nullptr;
    // Set before disconnect runs, so its final notify emits nothing.
    disposed_ = true;
    return disconnect();
}
