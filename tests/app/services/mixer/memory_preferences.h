/*
 * Keeps preferences in two in-memory maps, one for strings and one for bools, so tests can read
 * back what the code stored.
 */
#pragma once

#include "engine/facilities/preferences.h"

#include <map>

namespace testsupport {

// Preferences held in memory, for tests that read back what was stored.
class MemoryPreferences : public engine::Preferences {
public:
    std::optional<QString> getString(const QString& key) const override {
        auto it = strings.find(key);
        // A missing key gives nullopt, never an empty string.
        return it == strings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<bool> getBool(const QString& key) const override {
        auto it = bools.find(key);
        return it == bools.end() ? std::nullopt : std::optional(it->second);
    }
    void setString(const QString& key, const QString& value) override { strings[key] = value; }
    void setBool(const QString& key, bool value) override { bools[key] = value; }
    // The key is erased from both maps, since the caller does not say which kind it holds.
    void remove(const QString& key) override {
        strings.erase(key);
        bools.erase(key);
    }

    std::map<QString, QString> strings;
    std::map<QString, bool> bools;
};

}  // namespace testsupport
