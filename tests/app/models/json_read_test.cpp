/*
 * Tests the jsonread helpers that pull typed fields out of a parsed JSON object and throw
 * AppException with a readable message when a value has the wrong JSON type. Integers are read
 * leniently through asInt, and the field readers turn null or absent keys into defaults or empty
 * optionals. Nested records are built by calling a type's static fromJson, so a minimal record
 * type here keeps the object it was given. Lists come in a strict form that fails on any
 * non-object entry and a lenient one that skips such entries.
 */
#include "app/models/json_read.h"

#include <gtest/gtest.h>

#include <optional>

using namespace jsonread;

namespace {

// A stand-in record that keeps the object it was read from.
struct Probe {
    // Keeps the whole object so tests can check which element each list or nested read handed to
    // fromJson.
    static Probe fromJson(const Json& map) { return {map}; }
    Json map;
};

// Runs the read and returns the exception's text form, or "no failure" when nothing throws, so a
// test can compare the exact message. Exceptions other than AppException are not caught here.
std::string failureOf(const auto& read) {
    try {
        read();
    } catch (const AppException& e) {
        return e.textForm().toStdString();
    }
    return "no failure";
}

// The text form is the message behind an "Exception: " prefix, and what() returns that same text.
TEST(AppExceptionTest, TextFormPrefixesTheMessage) {
    const AppException failure(QStringLiteral("Mic busy"));
    EXPECT_EQ(failure.textForm(), QStringLiteral("Exception: Mic busy"));
    EXPECT_STREQ(failure.what(), "Exception: Mic busy");
}

struct IntCase {
    const char* json;
    std::optional<qint64> expected;
};

class AsIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(AsIntTest, ReadsLeniently) {
    EXPECT_EQ(asInt(Json::parse(GetParam().json)), GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Values, AsIntTest,
    testing::Values(IntCase{"42", 42}, IntCase{"-3", -3}, IntCase{"\"42\"", 42}, IntCase{"\"-7\"", -7},
                    IntCase{"\"+7\"", 7}, IntCase{"41.9", 41}, IntCase{"-41.9", -41}, IntCase{"1e3", 1000},
                    IntCase{"\"4x\"", std::nullopt}, IntCase{"\"\"", std::nullopt},
                    IntCase{"\" 42\"", std::nullopt}, IntCase{"\"4.5\"", std::nullopt},
                    IntCase{"\"+-5\"", std::nullopt}, IntCase{"\"99999999999999999999\"", std::nullopt},
                    IntCase{"18446744073709551615", std::nullopt}, IntCase{"1e300", std::nullopt},
                    IntCase{"9223372036854775807", 9223372036854775807LL}, IntCase{"true", std::nullopt},
                    IntCase{"null", std::nullopt}, IntCase{"[1]", std::nullopt},
                    IntCase{"{\"a\": 1}", std::nullopt}));

// A value asInt cannot read, such as "4x", falls back to the default just as null or an absent key
// does, so integer does not throw for these.
TEST(RecordFieldsTest, IntegerDefaultReplacesNothing) {
    const Json map = Json::parse(R"({"a": "4x", "b": null, "c": 41.9})");
    EXPECT_EQ(integer(map, "a", 0), 0);
    EXPECT_EQ(integer(map, "b", 1), 1);
    EXPECT_EQ(integer(map, "missing", 1), 1);
    EXPECT_EQ(integer(map, "c", 0), 41);
}

// Halves round away from zero: 12.5 gives 13 and -12.5 gives -13, while 12.49 gives 12.
TEST(RecordFieldsTest, RoundsHalvesAwayFromZero) {
    const Json map = Json::parse(R"({"a": 12.5, "b": -12.5, "c": 12.49, "d": 7, "e": null})");
    EXPECT_EQ(optRounded(map, "a"), 13);
    EXPECT_EQ(optRounded(map, "b"), -13);
    EXPECT_EQ(optRounded(map, "c"), 12);
    EXPECT_EQ(optRounded(map, "d"), 7);
    EXPECT_EQ(optRounded(map, "e"), std::nullopt);
    EXPECT_EQ(optRounded(map, "missing"), std::nullopt);
}

// A null value takes the default just like an absent key does, so boolean with default true
// returns true for null.
TEST(RecordFieldsTest, TextsBooleansAndRealsTakeDefaultsForNullOrAbsent) {
    const Json map = Json::parse(R"({"t": "x", "n": null, "b": true, "r": 2})");
    EXPECT_EQ(text(map, "t", "d"), QStringLiteral("x"));
    EXPECT_EQ(text(map, "n", "d"), QStringLiteral("d"));
    EXPECT_EQ(optText(map, "missing"), std::nullopt);
    EXPECT_EQ(boolean(map, "b", false), true);
    EXPECT_EQ(boolean(map, "n", true), true);
    EXPECT_EQ(optReal(map, "r"), 2.0);
    EXPECT_EQ(optReal(map, "n"), std::nullopt);
}

TEST(RecordFieldsTest, TextKeepsUnicode) {
    const Json map = Json::parse(R"({"t": "Psalm 23 — “The Lord”"})");
    EXPECT_EQ(text(map, "t", ""), QStringLiteral("Psalm 23 — “The Lord”"));
}

// Each message names the key, the kind expected and the kind found. A non-object record is
// reported under the key "record", and an absent required field gives a separate "Missing"
// message.
TEST(RecordFieldsTest, WrongJsonTypesFail) {
    const Json map = Json::parse(R"({"num": 5, "text": "true", "list": [], "obj": {}})");
    EXPECT_EQ(failureOf([&] { text(map, "num", ""); }),
              "Exception: Unexpected value for \"num\": expected text, got a number.");
    EXPECT_EQ(failureOf([&] { optBool(map, "text"); }),
              "Exception: Unexpected value for \"text\": expected a boolean, got text.");
    EXPECT_EQ(failureOf([&] { optReal(map, "text"); }),
              "Exception: Unexpected value for \"text\": expected a number, got text.");
    EXPECT_EQ(failureOf([&] { optRounded(map, "list"); }),
              "Exception: Unexpected value for \"list\": expected a number, got a list.");
    EXPECT_EQ(failureOf([&] { optObject<Probe>(map, "num"); }),
              "Exception: Unexpected value for \"num\": expected an object, got a number.");
    EXPECT_EQ(failureOf([&] { strictList<Probe>(map, "obj"); }),
              "Exception: Unexpected value for \"obj\": expected a list, got an object.");
    EXPECT_EQ(failureOf([&] { requiredText(map, "missing"); }), "Exception: Missing \"missing\".");
    EXPECT_EQ(failureOf([&] { text(Json::array(), "t", ""); }),
              "Exception: Unexpected value for \"record\": expected an object, got a list.");
}

// A nested object is read through Probe::fromJson; null or absent gives an empty optional instead
// of throwing.
TEST(RecordFieldsTest, NestedObjectsAreEmptyWhenNullOrAbsent) {
    const Json map = Json::parse(R"({"o": {"k": 1}, "n": null})");
    ASSERT_TRUE(optObject<Probe>(map, "o"));
    EXPECT_EQ(optObject<Probe>(map, "o")->map["k"], 1);
    EXPECT_FALSE(optObject<Probe>(map, "n"));
    EXPECT_FALSE(optObject<Probe>(map, "missing"));
}

// One number among objects fails the whole list, while null or an absent key gives an empty list.
TEST(RecordFieldsTest, StrictListsFailOnAnyNonObject) {
    const Json map = Json::parse(R"({"good": [{"k": 1}, {"k": 2}], "bad": [{"k": 1}, 5], "n": null})");
    EXPECT_EQ(strictList<Probe>(map, "good").size(), 2);
    EXPECT_TRUE(strictList<Probe>(map, "n").isEmpty());
    EXPECT_TRUE(strictList<Probe>(map, "missing").isEmpty());
    EXPECT_EQ(failureOf([&] { strictList<Probe>(map, "bad"); }),
              "Exception: Unexpected value for \"bad\": expected an object, got a number.");
}

// Numbers, text, null and lists inside the list are dropped, keeping the two objects in order. The
// field itself must still be a list, so text there throws.
TEST(RecordFieldsTest, LenientListsSkipNonObjects) {
    const Json map = Json::parse(R"({"mixed": [{"k": 1}, 5, "x", null, [], {"k": 2}], "text": "x"})");
    const QList<Probe> kept = lenientList<Probe>(map, "mixed");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[1].map["k"], 2);
    EXPECT_NE(failureOf([&] { lenientList<Probe>(map, "text"); }), "no failure");
}

// Strings come back without quotes, numbers in short form and null as "null"; objects and lists
// come back as compact JSON without spaces.
TEST(RecordFieldsTest, TextFormOfValues) {
    EXPECT_EQ(textForm(Json::parse(R"("plain")")), QStringLiteral("plain"));
    EXPECT_EQ(textForm(Json::parse("7")), QStringLiteral("7"));
    EXPECT_EQ(textForm(Json::parse("7.5")), QStringLiteral("7.5"));
    EXPECT_EQ(textForm(Json::parse("null")), QStringLiteral("null"));
    EXPECT_EQ(textForm(Json::parse(R"({"a": [1, true]})")), QStringLiteral(R"({"a":[1,true]})"));
}

}  // namespace
