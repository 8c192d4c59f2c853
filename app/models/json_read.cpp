/*
 * Implements the strict JSON readers. Each one looks a key up in an object and treats absent or
 * null as missing. When a present value has the wrong type, it throws AppException naming the key,
 * the expected kind and the kind it got. Integer reading is the exception: optInt also accepts
 * floats, truncated, and decimal strings, and gives nothing for values it cannot convert instead
 * of throwing. The fallback forms apply value_or to the optional forms.
 */
#include "app/models/json_read.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace jsonread {
namespace {

QString kindName(const Json& value) {
    switch (value.type()) {
    // Kinds are named to fit the failure sentence, as in "expected text, got a list".
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::null: return QStringLiteral("null");
    // All remaining kinds, numbers among them, are reported as a number.
    default: return QStringLiteral("a number");
    }
}

[[noreturn]] void wrongKind(const char* key, const char* expected, const Json& got) {
    throw AppException(QStringLiteral("Unexpected value for \"%1\": expected %2, got %3.")
                           .arg(QString::fromUtf8(key), QString::fromUtf8(expected), kindName(got)));
}

// Real values outside this range have no qint64 counterpart.
constexpr double kIntLimit = 9223372036854775808.0;  // 2^63

// The upper bound is exclusive because 2^63 is above qint64's maximum, while -2^63 is its minimum.
bool fitsInt(double value) { return value >= -kIntLimit && value < kIntLimit; }

std::optional<qint64> parseDecimal(const std::string& text) {
    std::string_view digits(text);
    // from_chars rejects a leading plus sign, so it is stripped here; "+-5" is then refused so
    // that a second sign cannot follow.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') return std::nullopt;
    }
    qint64 result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // Trailing text or overflow gives nothing, as with "12a" or "99999999999999999999".
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return result;
}

}  // namespace

void requireObject(const Json& value, const char* what) {
    if (!value.is_object()) wrongKind(what, "an object", value);
}

const Json* present(const Json& map, const char* key) {
    requireObject(map, "record");
    const auto it = map.find(key);
    // Null is treated the same as absence, so the optional readers return nothing for it.
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<QString> optText(const Json& map, const char* key) {
    const Json* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongKind(key, "text", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString text(const Json& map, const char* key, const QString& fallback) {
    return optText(map, key).value_or(fallback);
}

QString requiredText(const Json& map, const char* key) {
    if (auto value = optText(map, key)) return *value;
    throw AppException(QStringLiteral("Missing \"%1\".").arg(QString::fromUtf8(key)));
}

std::optional<bool> optBool(const Json& map, const char* key) {
    const Json* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) wrongKind(key, "a boolean", *value);
    return value->get<bool>();
}

bool boolean(const Json& map, const char* key, bool fallback) {
    return optBool(map, key).value_or(fallback);
}

std::optional<double> optReal(const Json& map, const char* key) {
    const Json* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) wrongKind(key, "a number", *value);
    // Integers are converted to double here, so values beyond 2^53 may lose precision.
    return value->get<double>();
}

std::optional<qint64> optRounded(const Json& map, const char* key) {
    const auto value = optReal(map, key);
    if (!value) return std::nullopt;
    const double rounded = std::round(*value);  // halves away from zero
    // A value too large for qint64 after rounding gives nothing instead of throwing.
    if (!fitsInt(rounded)) return std::nullopt;
    return static_cast<qint64>(rounded);
}

std::optional<qint64> asInt(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto unsignedValue = value.get<std::uint64_t>();
            // Unsigned values above qint64's maximum, such as 2^63, give nothing.
            if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return static_cast<qint64>(unsignedValue);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
        const double truncated = std::trunc(value.get<double>());
        if (!fitsInt(truncated)) return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    if (value.is_string()) return parseDecimal(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<qint64> optInt(const Json& map, const char* key) {
    requireObject(map, "record");
    const auto it = map.find(key);
    // Unlike the other readers, a value of the wrong kind gives nothing here instead of throwing;
    // asInt also gives nothing for null.
    if (it == map.end()) return std::nullopt;
    return asInt(*it);
}

qint64 integer(const Json& map, const char* key, qint64 fallback) {
    return optInt(map, key).value_or(fallback);
}

QString textForm(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
    // The replace handler substitutes invalid UTF-8 instead of throwing, and an indent of -1 gives
    // compact output.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json& listAt(const Json& map, const char* key) {
    // A shared static empty array lets the function return a reference even when the key is
    // missing.
    static const Json empty = Json::array();
    const Json* value = present(map, key);
    if (!value) return empty;
    if (!value->is_array()) wrongKind(key, "a list", *value);
    return *value;
}

}  // namespace jsonread
