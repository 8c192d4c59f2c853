/*
 * Plays the native host on the app's method channel for tests. The constructor pairs the native
 * and app messengers and installs the handler, so the app side can call in at once. Each incoming
 * call is recorded in calls and answered from answers by method name, with a success or an error
 * set up by on() or fail(); a method with no entry gets not-implemented. send() and sendFrame()
 * push method calls from the native side without a reply handler, and the static helpers build the
 * value maps and the small JPEG those messages carry.
 */
#pragma once

#include "engine/method_channel.h"

#include <QByteArray>
#include <QBuffer>
#include <QImage>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The host's end of `veltrane/ndi`, scripted by the test: answers by method
// name, records the calls, and sends events to the app without waiting.
class FakeNdiHost {
public:
    using Answer =
        std::function<void(const engine::Value& arguments, engine::MethodResult& result)>;

    FakeNdiHost() {
        engine::Messenger::pair(native, app);
        serve();
    }

    // Answers `method` with `result`.
    void on(const std::string& method, engine::Value result) {
        // Assigning into the map replaces any earlier answer for the same method, so a test can
        // change the reply mid-run.
        answers[method] = [result](const engine::Value&, engine::MethodResult& r) {
            r.success(result);
        };
    }
    void fail(const std::string& method, std::string code, std::optional<std::string> message) {
        answers[method] = [code, message](const engine::Value&, engine::MethodResult& r) {
            r.error(code, message);
        };
    }
    // No handler on the channel at all, like a host built without NDI.
    void vanish() { native.removeHandler(QStringLiteral("veltrane/ndi")); }
    // Each call is recorded before the lookup, so unanswered calls still show in calls and
    // count().
    void serve() {
        engine::MethodChannel(native, QStringLiteral("veltrane/ndi"))
            .setMethodCallHandler([this](const engine::codec::MethodCall& call,
                                         std::shared_ptr<engine::MethodResult> result) {
                calls.push_back(call);
                auto it = answers.find(call.method);
                if (it == answers.end())
                    result->notImplemented();
                else
                    it->second(call.arguments, *result);
            });
    }

    void send(const std::string& method, engine::Value arguments) {
        native.send(QStringLiteral("veltrane/ndi"),
                    engine::codec::encodeMethodCall({method, std::move(arguments)}));
    }
    // The 64 by 36 size matches the image that jpeg() draws. The JPEG bytes are copied into the
    // engine's byte type before sending.
    void sendFrame(const QByteArray& jpeg, const char* source) {
        engine::Bytes bytes(jpeg.begin(), jpeg.end());
        send("frame", engine::Value(engine::ValueMap{
                          {engine::Value("jpeg"), engine::Value(std::move(bytes))},
                          {engine::Value("source"), engine::Value(source)},
                          {engine::Value("width"), engine::Value(std::int32_t(64))},
                          {engine::Value("height"), engine::Value(std::int32_t(36))}}));
    }

    // Counts the recorded calls by method name, adding one for each match.
    std::size_t count(const std::string& method) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c.method == method;
        return n;
    }

    static engine::Value map(std::initializer_list<std::pair<const char*, engine::Value>> entries) {
        engine::ValueMap m;
        // Keys keep the order given, since entries are appended rather than sorted.
        for (const auto& [k, v] : entries) m.emplace_back(engine::Value(k), v);
        return engine::Value(std::move(m));
    }
    // Builds an available answer that lists the named sources, each with an empty url, plus the
    // given message.
    static engine::Value sourcesAnswer(std::initializer_list<const char*> names,
                                       const char* message = "") {
        engine::ValueList list;
        for (const char* n : names)
            list.push_back(map({{"name", engine::Value(n)}, {"url", engine::Value("")}}));
        return map({{"available", engine::Value(true)},
                    {"sources", engine::Value(std::move(list))},
                    {"message", engine::Value(message)}});
    }

    // A small real JPEG of one colour.
    static QByteArray jpeg(QColor colour = Qt::darkCyan) {
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    // native is the host's end, where serve() installs its handler; app is the end the code under
    // test talks through.
    engine::Messenger native;
    engine::Messenger app;
    std::map<std::string, Answer> answers;
    std::vector<engine::codec::MethodCall> calls;
};
