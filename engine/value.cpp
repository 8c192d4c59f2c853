/*
 * Implements Value's integer widening, its text-key lookup in maps, and equality, which compares
 * the held variants as a whole.
 */
#include "engine/value.h"

namespace engine {

std::optional<std::int64_t> Value::asInt() const {
    if (auto i = getIf<std::int32_t>()) return *i;
    if (auto i = getIf<std::int64_t>()) return *i;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    auto map = getIf<ValueMap>();
    if (!map) return nullptr;
    for (const auto& [k, v] : *map) {
        // Scans the entries in write order, so the first of duplicate text keys wins; entries with
        // non-text keys are skipped.
        if (auto s = k.getIf<std::string>(); s && *s == key) return &v;
    }
    return nullptr;
}

bool Value::operator==(const Value& other) const { return v_ == other.v_; }

}  // namespace engine
