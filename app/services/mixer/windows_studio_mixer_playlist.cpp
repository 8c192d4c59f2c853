// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.
// The playlist half of the desktop mixer: cached files, one player per track,
// playback and the monitor volume.
#include "app/models/failure.h"
#include "app/models/json_read.h"
#include "app/services/api_client_download.h"
#include "app/services/api_exception.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/track_cache_names.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/platform_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Only http and https sources are downloaded; anything else is taken as a local path.
bool isWebAddress(const QString& source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

// The same limit as the service client's file transfers.
constexpr std::chrono::seconds kDownloadLimit{600};

// Monitored at 35 % of the fader unless the playlist is cued to the headphones.
constexpr double kUncuedMonitorShare = 0.35;

}  // namespace

// Linear search that returns the first entry with the id, or nullptr when the id is not queued.
std::shared_ptr<WinTrack> WindowsStudioMixer::find(const QString& id) const {
    for (const auto& track : tracks_)
        if (track->id == id) return track;
    return nullptr;
}

// Rebuilds and emits the whole playlist on every change. currentTime is always 0, and duration is
// converted from milliseconds to seconds, for example 215000 to 215.0.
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
}

// The track is held weakly. The duration and failure listeners also check that find still returns
// this very track, so a replaced or removed entry's player changes nothing.
void WindowsStudioMixer::watch(const std::shared_ptr<WinTrack>& track) {
    std::weak_ptr<WinTrack> weak = track;
    track->player->onProcessingStateChanged([this, weak](engine::AudioPlayer::ProcessingState state) {
        auto track = weak.lock();
        // Only a natural end of a track marked playing changes state; completion otherwise is
        // ignored.
        if (!track || state != engine::AudioPlayer::ProcessingState::Completed || !track->playing) return;
        track->playing = false;
        emitTracks();
    });
    track->player->onDurationChanged([this, weak](std::chrono::milliseconds duration) {
        auto track = weak.lock();
        // Duration updates count only once the track has loaded.
        if (!track || !track->ready || find(track->id) != track) return;
        track->durationMs = double(duration.count());
        emitTracks();
    });
    track->player->onFailure([this, weak](QString reason) {
        auto track = weak.lock();
        if (!track || find(track->id) != track) return;
        // The player is idle now: only a new queueing brings the track back.
        track->ready = false;
        track->playing = false;
        emitTracks();
        emitError(QStringLiteral("Playback of “%1” stopped: %2. Queue it again, then Play.")
                      .arg(track->title, reason));
    });
}

// The track is listed, not ready, before anything is loaded. Queueing an id that already exists
// replaces that entry in place, keeping its position.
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
        // Fetching or locating the file and loading it into the player both happen inside one try,
        // so either failure takes the same removal path below.
        path = co_await ensureLocalFile(trackId, source, fileName, mimeType);
        const auto duration = co_await track->player->load(path);
        track->ready = true;
        track->durationMs = duration ? double(duration->count()) : 0.0;
        // The list is refreshed only if this attempt still owns the id; a newer queueing of the
        // same id may have replaced it while this one loaded.
        if (find(trackId) == track) emitTracks();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return path;

    // Only this attempt's track leaves: a newer queueing of the id stays.
    if (find(trackId) == track) tracks_.removeAll(track);
    emitTracks();
    // The failed player is released without being awaited.
    track->player->release();
    QString reason;
    // Rethrowing inside a try recovers the text of a std::exception; a failure of another kind
    // leaves this catch and propagates unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        reason = failureTextForm(e);
    }
    throw AppException(QStringLiteral("Could not queue that track. ") + reason);
}

// Returns a path the player can load. A local source is returned as given if it still exists. A
// web address is downloaded to a per-track file in the cache folder, named from the track id with
// an extension chosen from the file name, the MIME type or the address.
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
    // A non-empty cached file is reused without downloading; a missing file reports size 0 and
    // falls through.
    if (QFileInfo(path).size() >= 1) co_return path;

    // No service headers: the address is all the file needs. Named, not braced
    // in the awaited call: GCC 12 destroys such temporaries twice.
    const QList<QPair<QByteArray, QByteArray>> noHeaders;
    DownloadHead head = co_await requestDownload(http_, QUrl(source), noHeaders, kDownloadLimit);
    QNetworkReply* reply = head.reply.get();
    if (head.timedOut) throw AppException(QStringLiteral("The track download timed out."));
    // No status attribute means no HTTP answer arrived, so the network error text is reported.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw AppException(reply->errorString());
    // Any status outside 200 to 299 aborts the body, for example 404 becomes "Could not download
    // that track (HTTP 404)."
    if (status.toInt() < 200 || status.toInt() > 299) {
        reply->abort();
        throw AppException(QStringLiteral("Could not download that track (HTTP %1).").arg(status.toInt()));
    }
    qint64 bytes = 0;
    try {
        bytes = co_await saveDownload(reply, path, kDownloadLimit);
    } catch (const DownloadTimedOut&) {
        throw AppException(QStringLiteral("The track download timed out."));
    } catch (const HttpClientError& broken) {
        throw AppException(QStringLiteral("The track download broke off: %1").arg(broken.message()));
    }
    // An empty body leaves no file behind in the cache.
    if (bytes == 0) {
        QFile::remove(path);
        throw AppException(QStringLiteral("Downloaded track was empty."));
    }
    co_return path;
}

// Only a loaded track can play. Each play pushes the current mix and restarts from 0. The status
// note is sent only while publishing is connected.
QCoro::Task<> WindowsStudioMixer::play(QString trackId) {
    auto self = shared_from_this();
    auto track = find(trackId);
    if (!track || !track->ready)
        throw AppException(QStringLiteral("That track is not in the playlist. Press Queue, then Play."));
    applyMix();
    co_await track->player->seek(0ms);
    co_await track->player->play();
    track->playing = true;
    emitTracks();
    if (publishState_ == QLatin1String("connected")) {
        const QString where = playlistToListeners_
                                  ? QStringLiteral("Playing “%1” — listeners hear it with the microphone.")
                                  : QStringLiteral("Playing “%1” in Studio. Listeners hear the microphone on Windows.");
        emit_(Json{{"type", "status"}, {"message", where.arg(track->title).toStdString()}});
    }
}

// An id that is not queued is ignored, and nothing is emitted.
QCoro::Task<> WindowsStudioMixer::pause(QString trackId) {
    auto self = shared_from_this();
    auto track = find(trackId);
    if (!track) co_return;
    co_await track->player->pause();
    track->playing = false;
    emitTracks();
}

// The entry leaves the list before release is awaited. An unknown id still re-emits the list.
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
    // The list is emptied at once, so the players are released one after another from the taken
    // copy.
    const auto released = std::exchange(tracks_, {});
    for (const auto& track : released) co_await track->player->release();
    emitTracks();
}

// A muted playlist gives 0. Otherwise the volume is share × playlist gain × master gain, clamped
// to 0..1. For example, uncued at gains 1.0 and 0.8 gives 0.35 × 0.8 = 0.28, and cued at gains 2
// and 1 gives 2, clamped to 1.
double WindowsStudioMixer::playlistVolume() const {
    if (playlistMuted_) return 0.0;
    const double share = playlistCued_ ? 1.0 : kUncuedMonitorShare;
    return std::clamp(share * playlistGain_ * masterGain_, 0.0, 1.0);
}

// Called after every setter and before play. Through mix() it may create the desk on first use.
void WindowsStudioMixer::applyMix() {
    auto* desk = mix();
    if (!desk) {
        const double volume = playlistVolume();
        for (const auto& track : tracks_) track->player->setVolume(volume);
        return;
    }
    // Players stay at full volume: the desk applies faders, pads and the
    // monitoring law to the playlist as a whole.
    desk->setMic({micGain_, micMuted_, micCued_ ? 1.0 : 0.0});
    desk->setPlaylist({playlistGain_, playlistMuted_, playlistVolume()}, playlistToListeners_);
    desk->setMaster(masterGain_, mono_ ? engine::ProgrammeLayout::Mono : engine::ProgrammeLayout::Stereo);
}

// Only the values given change; absent ones keep their settings.
void WindowsStudioMixer::setGains(std::optional<double> master, std::optional<double> playlist,
                                  std::optional<double> mic) {
    if (playlist) playlistGain_ = *playlist;
    if (master) masterGain_ = *master;
    if (mic) micGain_ = *mic;
    applyMix();
}

void WindowsStudioMixer::setCues(std::optional<bool> playlist, std::optional<bool> mic) {
    if (playlist) playlistCued_ = *playlist;
    if (mic) micCued_ = *mic;
    applyMix();
}

void WindowsStudioMixer::setMutes(std::optional<bool> playlist, std::optional<bool> mic) {
    if (playlist) playlistMuted_ = *playlist;
    if (mic) micMuted_ = *mic;
    applyMix();
}

void WindowsStudioMixer::setMono(bool mono) {
    mono_ = mono;
    applyMix();
}

void WindowsStudioMixer::setPlaylistToListeners(bool on) {
    playlistToListeners_ = on;
    applyMix();
}
