#include "app/services/mixer/playlist_queue_store.h"

#include "engine/facilities/preferences.h"

#include <QFileInfo>
#include <cmath>
#include <stdexcept>

namespace veltrane {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> readText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

bool PlaylistQueueEntry::hasRemoteUrl() const {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

PlaylistQueueEntry PlaylistQueueEntry::fromJson(const Json& object) {
    PlaylistQueueEntry entry;
    entry.id = readText(object, "id").value_or(QString());
    entry.title = readText(object, "title").value_or(QStringLiteral("Audio"));
    entry.url = readText(object, "url").value_or(QString());
    auto asset = object.find("assetId");
    if (asset != object.end() && !asset->is_null()) {
        if (!asset->is_number()) throw std::runtime_error("assetId is not a number");
        entry.assetId = std::llround(asset->get<double>());
    }
    entry.localPath = readText(object, "localPath");
    return entry;
}

Json PlaylistQueueEntry::toJson() const {
    Json object = {{"id", id.toStdString()}, {"title", title.toStdString()}, {"url", url.toStdString()}};
    if (assetId) object["assetId"] = *assetId;
    if (localPath && !localPath->isEmpty()) object["localPath"] = localPath->toStdString();
    return object;
}

PlaylistQueueStore::PlaylistQueueStore(engine::Preferences& preferences, FileExists fileExists)
    : preferences_(preferences), fileExists_(std::move(fileExists)) {
    if (!fileExists_) fileExists_ = [](const QString& path) { return QFileInfo(path).isFile(); };
}

QString PlaylistQueueStore::keyFor(const QString& streamUuid) {
    return QStringLiteral("studio_desktop.playlist_queue.") + streamUuid;
}

QList<PlaylistQueueEntry> PlaylistQueueStore::load(const QString& streamUuid) const {
    if (streamUuid.isEmpty()) return {};
    const auto text = preferences_.getString(keyFor(streamUuid));
    if (!text || text->isEmpty()) return {};
    // A damaged text is left stored as it is: the operator loses nothing by a failed read.
    const auto list = Json::parse(text->toStdString(), nullptr, false);
    if (!list.is_array()) return {};
    QList<PlaylistQueueEntry> entries;
    try {
        for (const auto& element : list) {
            if (!element.is_object()) return {};
            auto entry = PlaylistQueueEntry::fromJson(element);
            if (!entry.id.isEmpty()) entries.append(std::move(entry));
        }
    } catch (const std::exception&) {
        return {};
    }
    return entries;
}

void PlaylistQueueStore::save(const QString& streamUuid, const QList<PlaylistQueueEntry>& entries) {
    if (streamUuid.isEmpty()) return;
    auto list = Json::array();
    for (const auto& entry : entries) list.push_back(entry.toJson());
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

}  // namespace veltrane
