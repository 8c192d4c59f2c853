#pragma once

#include "engine/facilities/preferences.h"
#include "engine/facilities/secure_storage.h"
#include "engine/platform_exception.h"

#include <QMap>

namespace testsupport {

class FakePreferences : public engine::Preferences {
public:
    QMap<QString, QString> strings;
    QMap<QString, bool> bools;

    std::optional<QString> getString(const QString& key) const override {
        // contains is checked so that a stored empty string stays distinct from an absent key.
        if (!strings.contains(key)) return std::nullopt;
        return strings.value(key);
    }
    std::optional<bool> getBool(const QString& key) const override {
        if (!bools.contains(key)) return std::nullopt;
        return bools.value(key);
    }
    void setString(const QString& key, const QString& value) override { strings[key] = value; }
    void setBool(const QString& key, bool value) override { bools[key] = value; }
    void remove(const QString& key) override {
        strings.remove(key);
        bools.remove(key);
    }
};

// Secrets in memory; `broken` makes every call fail like an absent keyring.
class FakeSecureStorage : public engine::SecureStorage {
public:
    QMap<QString, QString> items;
    bool broken = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // With broken set, every read, write and remove throws secure-storage-unavailable before
        // it touches items.
        check();
        if (!items.contains(key)) co_return std::nullopt;
        co_return items.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        check();
        items[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        check();
        items.remove(key);
        co_return;
    }

private:
    void check() const {
        // Both the code and the message are fixed, so tests can match either one.
        if (broken) throw engine::PlatformException("secure-storage-unavailable", "No secure storage");
    }
};

}  // namespace testsupport
