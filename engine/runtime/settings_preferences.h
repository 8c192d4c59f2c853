#pragma once

#include "engine/facilities/preferences.h"

#include <QSettings>
#include <memory>

namespace engine {

// Preferences kept by QSettings in the platform's native place.
class SettingsPreferences : public Preferences {
public:
    SettingsPreferences();
    // For a file of our own choosing, e.g. in tests.
    explicit SettingsPreferences(const QString& iniPath);

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void remove(const QString& key) override;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace engine
