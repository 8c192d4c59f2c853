/*
 * Keeps each stream's queued tracks as one JSON array text, stored under a preference key built
 * from the stream's uuid, and filters entries down to those that can still play. An empty uuid
 * neither loads nor saves. usable keeps an entry whose local file exists or whose url is http or
 * https.
 */
#include "app/services/mixer/playlist_queue_store.h"

#include "app/models/json_read.h"
#include "engine/facilities/preferences.h"

#include <QFileInfo>

bool PlaylistQueueEntry::hasRemoteUrl() const {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

PlaylistQueueEntry PlaylistQueueEntry::fromJson(const Json& object) {
    // A missing title reads as "Audio", and a missing id or url reads as empty.
    return {jsonread::text(object, "id", QString()), jsonread::text(object, "title", QStringLiteral("Audio")),
            jsonread::text(object, "url", QString()), jsonread::optRounded(object, "assetId"),
            jsonread::optText(object, "localPath")};
}

Json PlaylistQueueEntry::toJson() const {
    Json object = {{"id", id.toStdString()}, {"title", title.toStdString()}, {"url", url.toStdString()}};
    if (assetId) object["assetId"] = *assetId;
    // An empty localPath is left out of the object rather than written.
    if (localPath && !localPath->isEmpty()) object["localPath"] = localPath->toStdString();
    return object;
}

PlaylistQueueStore::PlaylistQueueStore(engine::Preferences& preferences, FileExists fileExists)
    : preferences_(preferences), fileExists_(std::move(fileExists)) {
    // With no checker given, a path counts only if it names a regular file.
    if (!fileExists_) fileExists_ = [](const QString& path) { return QFileInfo(path).isFile(); };
}

QString PlaylistQueueStore::keyFor(const QString& streamUuid) {
    return QStringLiteral("studio_desktop.playlist_queue.") + streamUuid;
}

QList<PlaylistQueueEntry> PlaylistQueueStore::load(const QString& streamUuid) const {
    if (streamUuid.isEmpty()) return {};
    const auto text = preferences_.getString(keyFor(streamUuid));
    // An absent or empty text reads as no entries.
    if (!text || text->isEmpty()) return {};
    // A damaged text is left stored as it is: the operator loses nothing by a failed read.
    const auto list = Json::parse(text->toStdString(), nullptr, false);
    if (!list.is_array()) return {};
    QList<PlaylistQueueEntry> entries;
    try {
        for (const auto& element : list) {
            // One non-object element discards the whole list, not just that element.
            if (!element.is_object()) return {};
            auto entry = PlaylistQueueEntry::fromJson(element);
            // Entries with an empty id are skipped, and the rest are kept.
            if (!entry.id.isEmpty()) entries.append(std::move(entry));
        }
    } catch (const AppException&) {
        // A key of the wrong type anywhere also discards every entry.
        return {};
    }
    return entries;
}

void PlaylistQueueStore::save(const QString& streamUuid, const QList<PlaylistQueueEntry>& entries) {
    if (streamUuid.isEmpty()) return;
    auto list = Json::array();
    for (const auto& entry : entries) list.push_back(entry.toJson());
    // Overwrites the whole stored list; an empty list is stored as "[]".
    preferences_.setString(keyFor(streamUuid), QString::fromStdString(list.dump()));
}

bool PlaylistQueueStore::localFileReady(const PlaylistQueueEntry& entry) const {
    return entry.localPath && !entry.localPath->isEmpty() && fileExists_(*entry.localPath);
}

QList<PlaylistQueueEntry> PlaylistQueueStore::usable(const QList<PlaylistQueueEntry>& entries) const {
    QList<PlaylistQueueEntry> kept;
    for (const auto& entry : entries)
        if (localFileReady(entry) || entry.hasRemoteUrl()) kept.append(entry);
    return kept;
}
