/*
 * Exercises the engine's in-process messaging, where a Messenger routes raw byte messages to
 * per-channel handlers and MethodChannel layers encoded method calls and replies on top of it.
 * Each test sends through send or invoke and then lets testsupport's await or waitUntil run the
 * event loop until the answer arrives, because delivery never happens inside the caller's own
 * call. The tests fix the error codes a caller sees for refusals, unknown methods or channels,
 * malformed bytes, failing or silent handlers, and timeouts.
 */
#include "engine/method_channel.h"
#include "engine/platform_exception.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Messenger, DeliversLaterOnTheEventLoopWithACopy) {
    Messenger messenger;
    Bytes received;
    messenger.setHandler("echo", [&](const Bytes& m, Messenger::Reply reply) {
        received = m;
        reply(m);
    });
    Bytes sent{1, 2, 3};
    std::optional<Bytes> answer;
    messenger.send("echo", sent, [&](std::optional<Bytes> b) { answer = std::move(b); });
    // The buffer is changed after send, yet the handler later sees 1, 2, 3. This shows that the
    // messenger delivered its own copy.
    sent[0] = 9;
    EXPECT_TRUE(received.empty());  // not inside the caller's call
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(received, (Bytes{1, 2, 3}));
    EXPECT_EQ(*answer, (Bytes{1, 2, 3}));
}

TEST(MethodChannel, InvokeGetsSuccessErrorAndNotImplemented) {
    Messenger messenger;
    MethodChannel host(messenger, "veltrane/test");
    host.setMethodCallHandler([](const codec::MethodCall& call, std::shared_ptr<MethodResult> r) {
        if (call.method == "status") r->success(Value(ValueMap{{Value("ok"), Value(true)}}));
        else if (call.method == "connect") r->error("busy", std::string("Already connected"));
        else r->notImplemented();
    });
    // This channel is on the same messenger under the same name, so its invoke reaches the host's
    // handler.
    MethodChannel app(messenger, "veltrane/test");

    Value status = testsupport::await(app.invoke("status"));
    EXPECT_EQ(*status.find("ok"), Value(true));

    try {
        testsupport::await(app.invoke("connect", Value("A")));
        FAIL();
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "busy");
        EXPECT_EQ(e.message(), "Already connected");
    }
    // The two cases are a method the handler does not know and a channel nobody handles. Both come
    // back as notImplemented, so a caller cannot tell them apart.
    for (auto [channel, method] : {std::pair{"veltrane/test", "unknown"},
                                   std::pair{"veltrane/nobody", "status"}}) {
        MethodChannel ch(messenger, channel);
        try {
            testsupport::await(ch.invoke(method));
            FAIL();
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), "notImplemented");
        }
    }
}

TEST(MethodChannel, MalformedCallGetsAnErrorReplyNotACrash) {
    Messenger messenger;
    bool handlerRan = false;
    MethodChannel host(messenger, "veltrane/test");
    host.setMethodCallHandler([&](const codec::MethodCall&, std::shared_ptr<MethodResult> r) {
        handlerRan = true;
        r->success();
    });
    std::optional<std::optional<Bytes>> answer;
    // These two bytes do not form a valid method call. The channel answers with an encoded error
    // without ever running the handler.
    messenger.send("veltrane/test", Bytes{7, 200}, [&](std::optional<Bytes> b) { answer = b; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(handlerRan);
    ASSERT_TRUE(answer->has_value());
    // A reply does come back, and it decodes to an error, which decodeReply raises as
    // PlatformException.
    EXPECT_THROW(codec::decodeReply(**answer), PlatformException);
}

TEST(Messenger, PairedEndsBothHandleOneChannel) {
    Messenger native;
    Messenger app;
    // Pairing makes each messenger deliver to the other's handlers. Each end's invoke is therefore
    // answered by the opposite end's handler, never its own, even though both handle the same
    // channel name.
    Messenger::pair(native, app);
    MethodChannel nativeEnd(native, "veltrane/both");
    MethodChannel appEnd(app, "veltrane/both");
    nativeEnd.setMethodCallHandler(
        [](const codec::MethodCall& call, std::shared_ptr<MethodResult> r) {
            r->success(Value("native answers " + call.method));
        });
    appEnd.setMethodCallHandler([](const codec::MethodCall& call, std::shared_ptr<MethodResult> r) {
        r->success(Value("app answers " + call.method));
    });
    EXPECT_EQ(testsupport::await(appEnd.invoke("status")), Value("native answers status"));
    EXPECT_EQ(testsupport::await(nativeEnd.invoke("frame")), Value("app answers frame"));
}

// Each handler misbehaves in its own way; the caller always gets an answer.
TEST(MethodChannel, MisbehavingHandlersStillAnswerTheCaller) {
    Messenger messenger;
    std::shared_ptr<MethodResult> kept;
    MethodChannel host(messenger, "veltrane/test");
    host.setMethodCallHandler([&](const codec::MethodCall& call, std::shared_ptr<MethodResult> r) {
        if (call.method == "throws") throw std::runtime_error("handler broke");
        if (call.method == "throwsLater") {
            r->success(Value("first"));
            throw std::runtime_error("after answering");
        }
        if (call.method == "keeps") kept = r;  // never answers
        // "drops": the result goes out of scope unanswered
    });
    MethodChannel app(messenger, "veltrane/test");

    struct Case {
        const char* method;
        const char* code;
    };
    // With "throws", the handler raised before answering, which gives handlerFailed. With "drops",
    // the handler returned and its result was released without an answer, which gives noReply.
    for (const Case& c : {Case{"throws", "handlerFailed"}, Case{"drops", "noReply"}}) {
        try {
            testsupport::await(app.invoke(c.method));
            ADD_FAILURE() << c.method;
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), c.code) << c.method;
        }
    }
    // After a handler has answered, a later throw does not replace the answer the caller already
    // got.
    EXPECT_EQ(testsupport::await(app.invoke("throwsLater")), Value("first"));
    try {
        // The third argument is the caller's time limit. The kept result never answers, so invoke
        // gives up after 100 ms with timeout.
        testsupport::await(app.invoke("keeps", {}, std::chrono::milliseconds(100)));
        ADD_FAILURE();
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "timeout");
    }
    kept.reset();  // answering late, after the caller gave up, harms nobody
    // Runs the event loop for 50 ms, so anything the released result posts is handled while the
    // messenger and channels still exist.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
}
