#pragma once

#include "app/models/mixer_records.h"

#include <QList>
#include <QString>
#include <optional>

// What the mic strip's SOURCE menu lists, worked out apart from the menu.
namespace sourcemenu {

inline const QString kNone = QStringLiteral("none");
inline const QString kReload = QStringLiteral("__reload__");
inline const QString kArm = QStringLiteral("__arm__");

struct Entry {
    enum class Kind { Heading, Item, Divider } kind;
    QString text;
    QString value;  // items only
    bool checked = false;
    bool accent = false;  // drawn in teal

    bool operator==(const Entry&) const = default;
};

// Built-in and named microphones that a newcomer most likely wants.
bool isQuickStart(const AudioInputDevice& device);

// The menu button's text.
QString buttonText(const std::optional<QString>& selectedId, const QList<AudioInputDevice>& inputs);
bool hasSelection(const std::optional<QString>& selectedId);

QList<Entry> entries(const QList<AudioInputDevice>& inputs, const std::optional<QString>& selectedId,
                     bool needsMicPermission, bool busy);

}  // namespace sourcemenu
