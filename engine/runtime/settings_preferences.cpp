/*
 * Stores preferences through QSettings, either in the platform's native per-user store or in a
 * given ini file. Reads are strict about type and return nothing for a missing key or a value that
 * does not fit, and each write or removal is synced to storage at once.
 */
#include "engine/runtime/settings_preferences.h"

namespace engine {

SettingsPreferences::SettingsPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("VeltraneStudio"),
                                            QStringLiteral("VeltraneStudio"))) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

std::optional<QString> SettingsPreferences::getString(const QString& key) const {
    QVariant v = settings_->value(key);
    // A value stored as another type reads as absent rather than being converted.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const {
    QVariant v = settings_->value(key);
    if (!v.isValid()) return std::nullopt;
    // Ini files give every value back as text.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    QString text = v.toString();
    // The comparison is exact, so "TRUE" or "1" read as absent.
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

void SettingsPreferences::setString(const QString& key, const QString& value) {
    settings_->setValue(key, value);
    // Syncing at once keeps the value even if the process ends before QSettings would flush.
    settings_->sync();
}

void SettingsPreferences::setBool(const QString& key, bool value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void SettingsPreferences::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

}  // namespace engine
