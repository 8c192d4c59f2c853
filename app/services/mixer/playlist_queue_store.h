#pragma once

#include "app/models/json_fwd.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace engine {
class Preferences;
}

// One queued track as remembered between sessions.
struct PlaylistQueueEntry {
    QString id;
    QString title;
    QString url;
    std::optional<qint64> assetId;
    std::optional<QString> localPath;

    bool hasRemoteUrl() const;

    // Raises AppException for a key of the wrong type.
    static PlaylistQueueEntry fromJson(const Json& object);
    Json toJson() const;

    bool operator==(const PlaylistQueueEntry&) const = default;
};

// The operator's playlist per stream, kept as one JSON text in the preferences.
class PlaylistQueueStore {
public:
    using FileExists = std::function<bool(const QString& path)>;

    explicit PlaylistQueueStore(engine::Preferences& preferences, FileExists fileExists = {});

    QList<PlaylistQueueEntry> load(const QString& streamUuid) const;
    void save(const QString& streamUuid, const QList<PlaylistQueueEntry>& entries);
    QList<PlaylistQueueEntry> usable(const QList<PlaylistQueueEntry>& entries) const;
    bool localFileReady(const PlaylistQueueEntry& entry) const;

    static QString keyFor(const QString& streamUuid);

private:
    engine::Preferences& preferences_;
    FileExists fileExists_;
};
