/*
 * Checks the engine codec that turns Value trees into bytes and back, and the method-call and
 * reply envelopes built on it. sample() packs one value of each kind into an ordered map,
 * including a non-text key and a 70000-character string. Round trips must return an equal value,
 * keep the map order, and keep 32-bit and 64-bit integers at their own widths. Malformed input of
 * several shapes must raise CodecError, while a well-formed error reply raises PlatformException.
 */
#include "engine/codec.h"
#include "engine/platform_exception.h"

#include <gtest/gtest.h>

#include <limits>

using namespace engine;

namespace {

Value sample() {
    return Value(ValueMap{
        {Value("null"), Value()},
        {Value("flags"), Value(ValueList{Value(true), Value(false)})},
        {Value("i32"), Value(std::int32_t{-7})},
        {Value("i64"), Value(std::numeric_limits<std::int64_t>::max())},
        {Value("real"), Value(2.5)},
        {Value("text"), Value("Grüße — “quoted”")},
        {Value("bytes"), Value(Bytes{0, 255, 10})},
        {Value(std::int32_t{3}), Value("non-text key")},
        {Value("long"), Value(std::string(70000, 'x'))},
    });
}

}  // namespace

TEST(Codec, RoundTripsEveryKindKeepingOrderAndIntegerWidth) {
    Value v = sample();
    Value back = codec::decode(codec::encode(v));
    EXPECT_EQ(back, v);
    auto map = back.getIf<ValueMap>();
    ASSERT_NE(map, nullptr);
    // Entry 0 is still "null" and entries 2 and 3 keep their types, so -7 stays int32 and the
    // int64 maximum stays int64 after decoding.
    EXPECT_EQ(*(*map)[0].first.getIf<std::string>(), "null");
    EXPECT_NE((*map)[2].second.getIf<std::int32_t>(), nullptr);
    EXPECT_NE((*map)[3].second.getIf<std::int64_t>(), nullptr);
}

TEST(Codec, MethodCallAndRepliesRoundTrip) {
    auto call = codec::decodeMethodCall(codec::encodeMethodCall({"connect", Value("Cam 1")}));
    EXPECT_EQ(call.method, "connect");
    EXPECT_EQ(call.arguments, Value("Cam 1"));

    EXPECT_EQ(codec::decodeReply(codec::encodeSuccess(Value(std::int32_t{42}))),
              Value(std::int32_t{42}));
    try {
        codec::decodeReply(codec::encodeError("no_runtime", std::string("NDI missing"), Value(1.5)));
        FAIL();
    } catch (const PlatformException& e) {
        // textForm prints the code, the message, the details (here 1.5) and a fourth field that is
        // null in this reply.
        EXPECT_EQ(e.textForm(), "PlatformException(no_runtime, NDI missing, 1.5, null)");
    }
    try {
        codec::decodeReply(codec::encodeError("x", std::nullopt, {}));
        FAIL();
    } catch (const PlatformException& e) {
        // A missing message and missing details both print as null.
        EXPECT_EQ(e.textForm(), "PlatformException(x, null, null, null)");
    }
    EXPECT_THROW(codec::decodeReply({}), PlatformException);  // not implemented
}

TEST(Codec, RefusesMalformedBytes) {
    Bytes good = codec::encode(sample());
    const std::vector<Bytes> bad = {
        {},                                // nothing
        {99},                              // unknown tag
        {7, 5, 'a', 'b'},                  // text shorter than its size
        {12, 255, 0xff, 0xff, 0xff, 0xff}, // list claiming four billion elements
        {3, 1, 2},                         // truncated int32
        {0, 0},                            // trailing byte
        Bytes(good.begin(), good.end() - 1),
    };
    // Every case must throw. The streamed size names the failing case in the output.
    for (const auto& b : bad) EXPECT_THROW(codec::decode(b), codec::CodecError) << b.size();

    // Builds a thousand one-element lists, each nested inside the previous one. The decoder must
    // refuse this depth with CodecError.
    Bytes nested;
    for (int i = 0; i < 1000; ++i) { nested.push_back(12); nested.push_back(1); }
    nested.push_back(0);
    EXPECT_THROW(codec::decode(nested), codec::CodecError);

    // A well-formed plain integer is not a method-call envelope, so decoding it as one is a
    // CodecError.
    EXPECT_THROW(codec::decodeMethodCall(codec::encode(Value(std::int32_t{1}))), codec::CodecError);
    // Bytes that do not parse as a reply raise CodecError, unlike a well-formed error reply, which
    // raises PlatformException.
    EXPECT_THROW(codec::decodeReply(Bytes{2, 0}), codec::CodecError);
}
