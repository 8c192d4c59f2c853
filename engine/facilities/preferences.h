#pragma once

#include <QString>
#include <optional>

namespace engine {

// Plain (unprotected) per-user preferences: text and boolean values by key.
class Preferences {
public:
    virtual ~Preferences();
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void remove(const QString& key) = 0;
};

}  // namespace engine
