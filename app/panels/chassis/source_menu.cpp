/*
 * Builds the mic source menu as plain Entry values, independent of any widget. The order is an
 * optional "Quick start" group of likely microphones, then "All devices", "No Input", "Reload
 * devices", and the arm item when permission is needed. Check marks come from comparing each
 * device id with the selected id. The "default" device is left out of both lists unless nothing
 * else is present.
 */
#include "app/panels/chassis/source_menu.h"

namespace sourcemenu {

bool isQuickStart(const AudioInputDevice& device) {
    // "default" and the none sentinel never count as quick-start devices; labels are matched in
    // lower case.
    if (device.deviceId() == QLatin1String("default") || device.deviceId() == kNone) return false;
    const QString label = device.label().toLower();
    if (label.contains(QLatin1String("macbook")) || label.contains(QLatin1String("built-in"))) return true;
    return label.contains(QLatin1String("microphone")) && !label.contains(QLatin1String("airbeam"));
}

// No id at all, or the kNone id, both mean no selection.
bool hasSelection(const std::optional<QString>& selectedId) { return selectedId && *selectedId != kNone; }

QString buttonText(const std::optional<QString>& selectedId, const QList<AudioInputDevice>& inputs) {
    if (!hasSelection(selectedId)) return QStringLiteral("No Input");
    for (const auto& input : inputs)
        if (input.deviceId() == *selectedId) return input.label();
    // A selected id that no listed input carries falls back to this text.
    return QStringLiteral("Select source");
}

QList<Entry> entries(const QList<AudioInputDevice>& inputs, const std::optional<QString>& selectedId,
                     bool needsMicPermission, bool busy) {
    using Kind = Entry::Kind;
    QList<AudioInputDevice> devices;
    for (const auto& input : inputs)
        if (input.deviceId() != QLatin1String("default")) devices << input;
    const auto item = [&](const AudioInputDevice& d) {
        // Comparing the optional with a QString is false when the optional is empty, so nothing is
        // checked then.
        return Entry{Kind::Item, d.label(), d.deviceId(), selectedId == d.deviceId()};
    };
    QList<Entry> out;
    QList<Entry> quick;
    for (const auto& d : devices)
        if (isQuickStart(d)) quick << item(d);
    if (!quick.isEmpty()) {
        out << Entry{Kind::Heading, QStringLiteral("Quick start")} << quick << Entry{Kind::Divider};
    }
    out << Entry{Kind::Heading, QStringLiteral("All devices")};
    // When every input is "default", devices is empty and the full list is used, so that device
    // still appears; an empty inputs list lists nothing here.
    for (const auto& d : devices.isEmpty() ? inputs : devices) out << item(d);
    // "No Input" carries kNone and is checked exactly when hasSelection is false.
    out << Entry{Kind::Divider} << Entry{Kind::Item, QStringLiteral("No Input"), kNone, !hasSelection(selectedId)}
        << Entry{Kind::Divider} << Entry{Kind::Item, QStringLiteral("Reload devices"), kReload};
    if (needsMicPermission)
        out << Entry{Kind::Item, busy ? QStringLiteral("Arming…") : QStringLiteral("Allow microphone"), kArm, false,
                     true};
    return out;
}

}  // namespace sourcemenu
