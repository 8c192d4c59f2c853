// The playlist half of the desktop mixer: cached files, one player per track,
// playback and the monitor volume.
#include "app/models/failure.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/plain_http.h"
#include "app/services/mixer/track_cache_names.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/platform_exception.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

bool isWebAddress(const QString& source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

// Monitored at 35 % of the fader unless the playlist is cued to the headphones.
constexpr double kUncuedMonitorShare = 0.35;

}  // namespace

std::shared_ptr<WinTrack> WindowsStudioMixer::find(const QString& id) const {
    for (const auto& track : tracks_)
        if (track->id == id) return track;
    return nullptr;
}

void WindowsStudioMixer::emitTracks() {
    Json list = Json::array();
    for (const auto& track : tracks_) {
        list.push_back({{"id", track->id.toStdString()},
                        {"title", track->title.toStdString()},
                        {"assetId", track->assetId ? Json(*track->assetId) : Json(nullptr)},
                        {"ready", track->ready},
                        {"playing", track->playing},
                        {"currentTime", 0},
                        {"duration", track->durationMs / 1000.0}});
    }
    emit_(Json{{"type", "tracks"}, {"tracks", std::move(list)}});
    updateMeterClock();
}

void WindowsStudioMixer::watch(const std::shared_ptr<WinTrack>& track) {
    std::weak_ptr<WinTrack> weak = track;
    track->player->onProcessingStateChanged([this, weak](engine::AudioPlayer::ProcessingState state) {
        auto track = weak.lock();
        if (!track || state != engine::AudioPlayer::ProcessingState::Completed || !track->playing) return;
        track->playing = false;
        track->level = 0;
        emitTracks();
    });
    track->player->onDurationChanged([this, weak](std::chrono::milliseconds duration) {
        auto track = weak.lock();
        if (!track || !track->ready || find(track->id) != track) return;
        track->durationMs = double(duration.count());
        emitTracks();
    });
    track->player->setLevelListener([weak](double peak) {
        if (auto track = weak.lock(); track && track->playing) track->level = peak;
    });
}

QCoro::Task<QString> WindowsStudioMixer::queueTrack(std::optional<qint64> assetId, std::optional<QString> fileName,
                                                    QString trackId, std::optional<QString> mimeType, QString title,
                                                    QString source) {
    auto self = shared_from_this();
    if (!dependencies_.players) throw engine::PlatformException("unavailable", "No audio-file player is installed.");
    auto track = std::make_shared<WinTrack>();
    track->id = trackId;
    track->title = title;
    track->assetId = assetId;
    track->player = dependencies_.players->createPlayer();
    watch(track);

    const auto at = std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t->id == trackId; });
    if (at != tracks_.end()) {
        (*at)->player->release();  // not waited for: the new player takes the place at once
        *at = track;
    } else {
        tracks_.append(track);
    }
    emitTracks();

    std::exception_ptr failure;
    QString path;
    try {
        path = co_await ensureLocalFile(trackId, source, fileName, mimeType);
        const auto duration = co_await track->player->load(path);
        track->ready = true;
        track->durationMs = duration ? double(duration->count()) : 0.0;
        if (find(trackId) == track) emitTracks();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return path;

    // Only this attempt's track leaves: a newer queueing of the id stays.
    if (find(trackId) == track) tracks_.removeAll(track);
    emitTracks();
    track->player->release();
    QString reason;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        reason = failureTextForm(e);
    }
    throw AppException(QStringLiteral("Could not queue that track. ") + reason);
}

QCoro::Task<QString> WindowsStudioMixer::ensureLocalFile(QString trackId, QString source,
                                                         std::optional<QString> fileName,
                                                         std::optional<QString> mimeType) {
    auto self = shared_from_this();
    if (!isWebAddress(source)) {
        if (QFileInfo(source).isFile()) co_return source;
        throw AppException(QStringLiteral("That audio file is no longer on this computer."));
    }
    if (dependencies_.cacheFolder.isEmpty() || !QDir().mkpath(dependencies_.cacheFolder))
        throw AppException(QStringLiteral("The track cache folder cannot be created."));
    const QString extension = audioFileExtension(fileName.value_or(QString()), mimeType.value_or(QString()), source);
    const QString path =
        dependencies_.cacheFolder + QStringLiteral("/vt-track-") + safeTrackCacheId(trackId) + QLatin1Char('.') + extension;
    if (QFileInfo(path).size() >= 1) co_return path;

    const auto result = co_await downloadToFile(http_, QUrl(source), path);
    if (result.status < 200 || result.status > 299)
        throw AppException(QStringLiteral("Could not download that track (HTTP %1).").arg(result.status));
    if (result.bytes == 0) throw AppException(QStringLiteral("Downloaded track was empty."));
    co_return path;
}

QCoro::Task<> WindowsStudioMixer::play(QString trackId) {
    auto self = shared_from_this();
    auto track = find(trackId);
    if (!track || !track->ready)
        throw AppException(QStringLiteral("That track is not in the playlist. Press Queue, then Play."));
    applyPlaylistVolume();
    co_await track->player->seek(0ms);
    co_await track->player->play();
    track->playing = true;
    emitTracks();
    if (publishState_ == QLatin1String("connected"))
        emit_(Json{{"type", "status"},
                   {"message", QStringLiteral("Playing “%1” in Studio. Listeners hear the microphone on Windows.")
                                   .arg(track->title)
                                   .toStdString()}});
}

QCoro::Task<> WindowsStudioMixer::pause(QString trackId) {
    auto self = shared_from_this();
    auto track = find(trackId);
    if (!track) co_return;
    co_await track->player->pause();
    track->playing = false;
    track->level = 0;
    emitTracks();
}

QCoro::Task<> WindowsStudioMixer::remove(QString trackId) {
    auto self = shared_from_this();
    auto track = find(trackId);
    if (track) {
        tracks_.removeAll(track);
        co_await track->player->release();
    }
    emitTracks();
}

QCoro::Task<> WindowsStudioMixer::clearTracks() {
    auto self = shared_from_this();
    const auto released = std::exchange(tracks_, {});
    for (const auto& track : released) co_await track->player->release();
    emitTracks();
}

double WindowsStudioMixer::playlistVolume() const {
    if (playlistMuted_) return 0.0;
    const double share = playlistCued_ ? 1.0 : kUncuedMonitorShare;
    return std::clamp(share * playlistGain_ * masterGain_, 0.0, 1.0);
}

void WindowsStudioMixer::applyPlaylistVolume() {
    const double volume = playlistVolume();
    for (const auto& track : tracks_) track->player->setVolume(volume);
}

void WindowsStudioMixer::setGains(std::optional<double> master, std::optional<double> playlist) {
    if (playlist) playlistGain_ = *playlist;
    if (master) masterGain_ = *master;
    applyPlaylistVolume();
}

void WindowsStudioMixer::setCues(std::optional<bool> playlist) {
    if (playlist) playlistCued_ = *playlist;
    applyPlaylistVolume();
}

void WindowsStudioMixer::setMutes(std::optional<bool> playlist) {
    if (playlist) playlistMuted_ = *playlist;
    applyPlaylistVolume();
}
