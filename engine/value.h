#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Value;
using Bytes = std::vector<std::uint8_t>;
using ValueList = std::vector<Value>;
// Maps keep the order in which entries were written; keys may be any value.
using ValueMap = std::vector<std::pair<Value, Value>>;

// A value that crosses a named channel. It owns everything it holds, so a
// decoded value never shares memory with the sender.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                                 std::string, Bytes, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(ValueList l) : v_(std::move(l)) {}
    Value(ValueMap m) : v_(std::move(m)) {}

    const Storage& storage() const { return v_; }
    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }

    template <class T>
    const T* getIf() const { return std::get_if<T>(&v_); }

    // Either integer width, widened; nothing for other kinds.
    std::optional<std::int64_t> asInt() const;

    // The value under a text key of a map, or nullptr.
    const Value* find(std::string_view key) const;

    bool operator==(const Value& other) const;

private:
    Storage v_;
};

}  // namespace engine
