// The console's playlist, library and microphone operations.
#include "app/console/console_state.h"

#include "app/console/console_text.h"
#include "app/models/failure.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/track_cache_names.h"
#include "engine/facilities/folders.h"
#include "engine/workers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace {

const QString kDenied = QStringLiteral(
    "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.");

QString operatorSentence(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return mixerOperatorError(e);
    } catch (...) {
        return failureText(failure);
    }
}

// Copies on a worker thread: an audio file may be large, and the console
// must not freeze meanwhile. True when the copy holds at least one byte.
QCoro::Task<bool> copyOffThread(QString from, QString to) {
    // Named, not built inside the co_await: GCC 12 destroys its captures there twice.
    auto copy = engine::workers::run([from, to] { return QFile::copy(from, to) && QFileInfo(to).size() > 0; });
    co_return co_await std::move(copy);
}

PlaylistQueueEntry entryFor(const LibraryAsset& asset, std::optional<QString> localPath) {
    return {QStringLiteral("asset-%1").arg(asset.id()), asset.title(), asset.url(), asset.id(), std::move(localPath)};
}

}  // namespace

QString ConsoleState::localTrackPath(const LibraryAsset& asset) const {
    const QString extension =
        audioFileExtension(asset.originalFilename().value_or(QString()), asset.mimeType().value_or(QString()),
                           asset.url());
    const QString base = deps_.folders ? deps_.folders->applicationSupport() : QString();
    return QStringLiteral("%1/VeltraneStudio/playlist/vt-track-asset-%2.%3").arg(base).arg(asset.id()).arg(extension);
}

QCoro::Task<> ConsoleState::refreshLibrary() {
    if (!f_.stream) co_return;
    QPointer<ConsoleState> self(this);
    std::optional<QString> failure;
    try {
        const QList<LibraryAsset> library = co_await deps_.auth.api().library(f_.stream->uuid());
        if (!self) co_return;
        update([&](ConsoleFields& f) { f.library = library; });
    } catch (const ApiException& e) {
        failure = e.message();
    }
    if (self && failure) setError(failure);
}

QCoro::Task<std::optional<QString>> ConsoleState::localPathForWindowsQueue(LibraryAsset asset,
                                                                           std::optional<QString> pickedPath) {
    if (pickedPath && !pickedPath->isEmpty() && fileExists(*pickedPath)) co_return pickedPath;
    if (asset.id() <= 0 || !f_.stream) co_return std::nullopt;
    const QString path = localTrackPath(asset);
    const QFileInfo file(path);
    if (!file.exists() || file.size() == 0)
        co_await deps_.auth.api().downloadLibraryAssetFile(f_.stream->uuid(), asset.id(), path);
    co_return path;
}

QCoro::Task<> ConsoleState::queueAsset(LibraryAsset asset) {
    QPointer<ConsoleState> self(this);
    update([&](ConsoleFields& f) {
        f.error.reset();
        f.status = QStringLiteral("Queueing “%1”…").arg(asset.title());
    });
    std::exception_ptr failure;
    try {
        const auto path = co_await localPathForWindowsQueue(asset);
        if (!self) co_return;
        const auto played = co_await mixer_->queueTrack(asset, path);
        if (!self) co_return;
        co_await rememberQueued(entryFor(asset, played));
        if (!self) co_return;
        update([&](ConsoleFields& f) {
            f.error.reset();
            f.status = QStringLiteral("Queued “%1”.").arg(asset.title());
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure) setError(operatorSentence(failure));
}

QCoro::Task<> ConsoleState::rememberQueued(PlaylistQueueEntry entry) {
    if (!f_.stream || f_.restoringQueue) co_return;
    const QString uuid = f_.stream->uuid();
    QList<PlaylistQueueEntry> entries = queueStore_.load(uuid);
    entries.removeIf([&](const PlaylistQueueEntry& e) { return e.id == entry.id; });
    entries.append(std::move(entry));
    queueStore_.save(uuid, entries);
}

QCoro::Task<> ConsoleState::restoreSavedQueue(QString uuid) {
    if (f_.restoringQueue || uuid.isEmpty()) co_return;
    const QList<PlaylistQueueEntry> saved = queueStore_.usable(queueStore_.load(uuid));
    if (saved.isEmpty()) co_return;
    QPointer<ConsoleState> self(this);
    update([&](ConsoleFields& f) {
        f.restoringQueue = true;
        f.status = QStringLiteral("Restoring %1 saved track%2…").arg(saved.size()).arg(consoletext::pluralS(saved.size()));
    });
    QList<PlaylistQueueEntry> restored;
    for (const PlaylistQueueEntry& entry : saved) {
        try {
            std::optional<QString> path;
            if (entry.localPath && !entry.localPath->isEmpty() && fileExists(*entry.localPath)) {
                path = entry.localPath;
            } else {
                const LibraryAsset asset = LibraryAsset::fromJson(Json{{"id", entry.assetId.value_or(0)},
                                                                       {"title", entry.title.toStdString()},
                                                                       {"url", entry.url.toStdString()}});
                path = co_await localPathForWindowsQueue(asset);
                if (!self) co_return;
            }
            const auto played = co_await mixer_->queueRaw(entry.assetId, entry.id, path, entry.title, entry.url);
            if (!self) co_return;
            PlaylistQueueEntry kept = entry;
            kept.localPath = played ? played : entry.localPath;
            restored.append(kept);
        } catch (...) {
            // Kept in the saved queue, after the restored ones, for next time.
            qWarning().noquote() << "Could not restore" << entry.id << failureText(std::current_exception());
        }
        if (!self) co_return;
    }
    QList<PlaylistQueueEntry> toSave = restored;
    for (const PlaylistQueueEntry& entry : saved) {
        const bool done = std::any_of(restored.begin(), restored.end(),
                                      [&](const PlaylistQueueEntry& r) { return r.id == entry.id; });
        if (!done) toSave.append(entry);
    }
    queueStore_.save(uuid, toSave);
    update([&](ConsoleFields& f) {
        if (!restored.isEmpty())
            f.status = QStringLiteral("Restored %1 saved track%2.")
                           .arg(restored.size())
                           .arg(consoletext::pluralS(restored.size()));
        f.restoringQueue = false;
    });
}

QCoro::Task<> ConsoleState::playQueued(QString id) {
    QPointer<ConsoleState> self(this);
    std::exception_ptr failure;
    try {
        co_await mixer_->play(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    setError(failure ? std::optional(operatorSentence(failure)) : std::nullopt);
}

QCoro::Task<> ConsoleState::pauseQueued(QString id) { co_await mixer_->pause(id); }

QCoro::Task<> ConsoleState::removeQueued(QString id) {
    QPointer<ConsoleState> self(this);
    co_await mixer_->remove(id);
    if (!self || !f_.stream) co_return;
    const QString uuid = f_.stream->uuid();
    QList<PlaylistQueueEntry> entries = queueStore_.load(uuid);
    entries.removeIf([&](const PlaylistQueueEntry& e) { return e.id == id; });
    queueStore_.save(uuid, entries);
}

QCoro::Task<> ConsoleState::upload() {
    if (!f_.stream) co_return;
    QPointer<ConsoleState> self(this);
    const QStringList audio = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                               QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("flac")};
    const auto picked = co_await pickSandboxFile(engine::PickKind::Custom, audio);
    if (!picked || !self || !f_.stream) co_return;
    const QString uuid = f_.stream->uuid();
    update([](ConsoleFields& f) { f.busy = true; });
    std::optional<QString> failure;
    try {
        const LibraryAsset asset = co_await deps_.auth.api().uploadLibraryAsset(uuid, picked->path, picked->name);
        if (!self) co_return;
        co_await refreshLibrary();
        if (!self) co_return;
        const auto local = co_await localPathForWindowsQueue(asset, picked->path);
        if (!self) co_return;
        const auto played = co_await mixer_->queueTrack(asset, local.value_or(picked->path));
        if (!self) co_return;
        co_await rememberQueued(entryFor(asset, played));
        if (!self) co_return;
        update([&](ConsoleFields& f) {
            f.error.reset();
            f.status = QStringLiteral("Uploaded & queued “%1”.").arg(asset.title());
        });
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    update([&](ConsoleFields& f) {
        if (failure) f.error = failure;
        f.busy = false;
    });
}

QCoro::Task<> ConsoleState::selectMic(std::optional<QString> id) {
    if (!id) co_return;
    QPointer<ConsoleState> self(this);
    std::exception_ptr failure;
    try {
        if (*id != QLatin1String("none")) {
            const bool granted = co_await mixer_->ensureMicAccess(true);
            if (!self) co_return;
            if (!granted) throw AppException(kDenied);
        }
        co_await mixer_->setInputDevice(*id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    setError(failure ? std::optional(consoletext::micFailure(failureText(failure))) : std::nullopt);
}

QCoro::Task<> ConsoleState::enableMic() {
    QPointer<ConsoleState> self(this);
    update([](ConsoleFields& f) {
        f.busy = true;
        f.error.reset();
        f.status = QStringLiteral("Arming microphone…");
    });
    std::exception_ptr failure;
    try {
        const bool granted = co_await mixer_->ensureMicAccess(true);
        if (!self) co_return;
        if (!granted) throw AppException(kDenied);
        co_await armSavedOrDefaultMic();
        if (!self) co_return;
        mixer_->setGains(f_.masterGain, f_.playlistGain);
        co_await mixer_->listDevices();
        if (!self) co_return;
        co_await mixer_->listOutputs();
        if (!self) co_return;
        update([](ConsoleFields& f) {
            f.error.reset();
            f.status = QStringLiteral("Standby — mixer armed. Queue tracks, then go live.");
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    update([&](ConsoleFields& f) {
        if (failure) f.error = consoletext::withoutExceptionPrefix(failureText(failure));
        f.busy = false;
    });
}

QCoro::Task<std::optional<engine::PickedFile>> ConsoleState::pickSandboxFile(engine::PickKind kind,
                                                                           QStringList allowedExtensions) {
    if (!deps_.filePicker) co_return std::nullopt;
    auto picker = deps_.filePicker;
    QPointer<ConsoleState> self(this);
    const auto picked = co_await picker->pickFile(kind, allowedExtensions);
    if (!picked || !self) co_return std::nullopt;
    const auto copy = co_await persistPickedStudioFile(*picked);
    if (!copy) co_return std::nullopt;
    co_return engine::PickedFile{picked->name, *copy};
}

QCoro::Task<std::optional<QString>> ConsoleState::persistPickedStudioFile(engine::PickedFile file) {
    const QString folder = deps_.folders ? deps_.folders->temporary() : QString();
    const QString destination = QStringLiteral("%1/vt-upload-%2.%3")
                                    .arg(folder)
                                    .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count())
                                    .arg(consoletext::pickedCopyExtension(file.name));
    if (file.path.isEmpty()) co_return std::nullopt;
    QDir().mkpath(folder);
    const bool copied = co_await copyOffThread(file.path, destination);
    co_return copied ? destination : file.path;
}
