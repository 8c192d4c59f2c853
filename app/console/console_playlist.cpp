/*
 * Keeps the stream's audio library and the mixer's queued tracks in step with a saved queue per
 * stream in the queue store. Each async path takes a SessionTicket before awaiting and afterwards
 * checks a QPointer to itself and `holds(ticket)`. An answer that comes back after the console
 * closed is dropped. One that comes back after another stream was chosen is routed through
 * sendBack and rememberQueued to the stream it was meant for. Queueing, restoring and uploading
 * each get a file on disk through localPathForWindowsQueue before handing the track to the mixer,
 * then save the path the mixer reports.
 */
#include "app/console/console_playlist.h"

#include "app/console/console_text.h"
#include "app/console/picked_files.h"
#include "app/console/status_line.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/mixer_operator_error.h"
#include "app/services/mixer/track_cache_names.h"
#include "engine/facilities/folders.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

// Rethrowing is the only way to see the type held in an exception_ptr: standard exceptions get the
// mixer's operator wording, anything else the generic failure text.
QString operatorSentence(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return mixerOperatorError(e);
    } catch (...) {
        return failureText(failure);
    }
}

// The entry id comes from the asset id, e.g. asset 42 gives "asset-42", so queueing one asset
// twice keeps a single entry in rememberQueued and hasId.
PlaylistQueueEntry entryFor(const LibraryAsset& asset, std::optional<QString> localPath) {
    return {QStringLiteral("asset-%1").arg(asset.id()), asset.title(), asset.url(), asset.id(), std::move(localPath)};
}

bool hasId(const QList<PlaylistQueueEntry>& entries, const QString& id) {
    return std::any_of(entries.begin(), entries.end(), [&](const PlaylistQueueEntry& e) { return e.id == id; });
}

}  // namespace

ConsolePlaylist::ConsolePlaylist(Needs needs, QObject* parent) : QObject(parent), n_(std::move(needs)) {}

// The cache path for a downloaded library asset sits under the application-support folder, with
// the extension picked from the original file name, MIME type and URL. With no Folders facility
// the base is empty and the path begins with "/".
QString ConsolePlaylist::localTrackPath(const LibraryAsset& asset) const {
    const QString extension =
        audioFileExtension(asset.originalFilename().value_or(QString()), asset.mimeType().value_or(QString()),
                           asset.url());
    const QString base = n_.folders ? n_.folders->applicationSupport() : QString();
    return QStringLiteral("%1/VeltraneStudio/playlist/vt-track-asset-%2.%3").arg(base).arg(asset.id()).arg(extension);
}

// Asks the queue store with an entry that carries only a path, so presence is judged by the
// store's own rule and not by a direct filesystem test.
bool ConsolePlaylist::fileExists(const QString& path) const {
    return n_.queueStore.localFileReady({.localPath = path});
}

// Matches mixer track ids against queue entry ids; the restore uses it to skip tracks the operator
// already queued.
bool ConsolePlaylist::playing(const QString& id) const {
    const auto& tracks = n_.mixer.tracks();
    return std::any_of(tracks.begin(), tracks.end(), [&](const MixerTrack& t) { return t.id() == id; });
}

void ConsolePlaylist::forgetLibrary() {
    update([](Fields& f) { f.library.clear(); });
}

// Nothing loads without a stream. The library and any service error are applied only while the
// ticket still holds, so a late answer for a stream switched away from neither replaces the new
// stream's library nor reports against it. Only ApiException is caught; other exceptions reach the
// caller.
QCoro::Task<> ConsolePlaylist::refreshLibrary() {
    const SessionTicket ticket = n_.session.ticket();
    if (ticket.stream.isEmpty()) co_return;
    QPointer<ConsolePlaylist> self(this);
    std::optional<QString> failure;
    try {
        QList<LibraryAsset> library = co_await n_.auth.api().library(ticket.stream);
        if (!self || !n_.session.holds(ticket)) co_return;
        update([&](Fields& f) { f.library = std::move(library); });
    } catch (const ApiException& e) {
        failure = e.message();
    }
    // self is checked first because n_ belongs to this object and must not be read once it is
    // destroyed.
    if (self && failure && n_.session.holds(ticket)) n_.line.setError(failure);
}

// Order of preference: an existing picked file, then the cached download. A non-positive asset id
// or an empty stream uuid cannot be downloaded and yields none.
QCoro::Task<std::optional<QString>> ConsolePlaylist::localPathForWindowsQueue(QString uuid, LibraryAsset asset,
                                                                              std::optional<QString> pickedPath) {
    if (pickedPath && !pickedPath->isEmpty() && fileExists(*pickedPath)) co_return pickedPath;
    if (asset.id() <= 0 || uuid.isEmpty()) co_return std::nullopt;
    const QString path = localTrackPath(asset);
    const QFileInfo file(path);
    // A cached file that is missing or has zero bytes is fetched again, so an empty file left by
    // an interrupted download gets replaced; the path is returned without a second check.
    if (!file.exists() || file.size() == 0)
        co_await n_.auth.api().downloadLibraryAssetFile(uuid, asset.id(), path);
    co_return path;
}

QCoro::Task<> ConsolePlaylist::sendBack(QString uuid, PlaylistQueueEntry entry) {
    rememberQueued(uuid, entry);
    const QString now = n_.session.streamUuid();
    // The mixer track stays only when the stream chosen now lists the same id in its saved queue,
    // since removing it would take that stream's own copy of the asset.
    if (now.isEmpty() || !hasId(n_.queueStore.load(now), entry.id)) co_await n_.mixer.remove(entry.id);
}

// Resolves a local file, has the mixer queue it, and saves the entry with the path the mixer
// reports. Any exception becomes a status error, shown only while the ticket still holds.
QCoro::Task<> ConsolePlaylist::queueAsset(LibraryAsset asset) {
    QPointer<ConsolePlaylist> self(this);
    const SessionTicket ticket = n_.session.ticket();
    // Captures self and ticket by reference, which is valid because the lambda is used only inside
    // this coroutine frame.
    auto held = [&] { return self && n_.session.holds(ticket); };
    n_.line.say(QStringLiteral("Queueing “%1”…").arg(asset.title()));
    std::exception_ptr failure;
    try {
        const auto path = co_await localPathForWindowsQueue(ticket.stream, asset);
        if (!held()) co_return;
        const auto played = co_await n_.mixer.queueTrack(asset, path);
        // Retired and switched are told apart here, unlike in held(): after a switch the track was
        // already added to the mix and has to be sent back.
        if (!self || n_.session.retired()) co_return;
        if (!n_.session.holds(ticket)) {
            co_await sendBack(ticket.stream, entryFor(asset, played));
            co_return;
        }
        rememberQueued(ticket.stream, entryFor(asset, played));
        n_.line.say(QStringLiteral("Queued “%1”.").arg(asset.title()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (held() && failure) n_.line.setError(operatorSentence(failure));
}

// Removing and then appending moves a repeated id to the end, e.g. [a, b, c] with b again becomes
// [a, c, b]. Without a stream uuid nothing is saved.
void ConsolePlaylist::rememberQueued(const QString& uuid, PlaylistQueueEntry entry) {
    if (uuid.isEmpty()) return;
    QList<PlaylistQueueEntry> entries = n_.queueStore.load(uuid);
    entries.removeIf([&](const PlaylistQueueEntry& e) { return e.id == entry.id; });
    entries.append(std::move(entry));
    n_.queueStore.save(uuid, entries);
}

QCoro::Task<> ConsolePlaylist::restoreSavedQueue(QString uuid) {
    const SessionTicket ticket = n_.session.ticket();
    // A restore runs only for the stream chosen, once at a time for one choice of it.
    if (uuid.isEmpty() || uuid != ticket.stream) co_return;
    // A restore already running for this same ticket makes the call return. One started for an
    // earlier choice no longer holds, so a new restore may begin.
    if (restoringFor_ && n_.session.holds(*restoringFor_)) co_return;
    QList<PlaylistQueueEntry> saved = n_.queueStore.usable(n_.queueStore.load(uuid));
    // Queued by the operator before the restore began: theirs already.
    saved.removeIf([&](const PlaylistQueueEntry& e) { return playing(e.id); });
    if (saved.isEmpty()) co_return;
    QPointer<ConsolePlaylist> self(this);
    auto held = [&] { return self && n_.session.holds(ticket); };
    // The restore marks its own ticket here so that only it clears the flag at the end.
    restoringFor_ = ticket;
    update([](Fields& f) { f.restoring = true; });
    n_.line.setStatus(
        QStringLiteral("Restoring %1 saved track%2…").arg(saved.size()).arg(consoletext::pluralS(saved.size())));
    QList<PlaylistQueueEntry> restored;
    for (const PlaylistQueueEntry& entry : saved) {
        // Queued or removed by the operator while the restore ran: left as they did it.
        if (playing(entry.id) || !hasId(n_.queueStore.load(uuid), entry.id)) continue;
        std::optional<QString> played;
        bool queued = false;
        try {
            std::optional<QString> path;
            if (entry.localPath && !entry.localPath->isEmpty() && fileExists(*entry.localPath)) {
                path = entry.localPath;
            } else {
                // An entry with no usable local file is rebuilt as a minimal asset from id, title
                // and URL so it can be downloaded. A missing asset id becomes 0, which
                // localPathForWindowsQueue turns into no path.
                const LibraryAsset asset = LibraryAsset::fromJson(Json{{"id", entry.assetId.value_or(0)},
                                                                       {"title", entry.title.toStdString()},
                                                                       {"url", entry.url.toStdString()}});
                path = co_await localPathForWindowsQueue(uuid, asset);
                if (!held()) break;
            }
            played = co_await n_.mixer.queueRaw(entry.assetId, entry.id, path, entry.title, entry.url);
            queued = true;
        } catch (...) {
            // Kept in the saved queue, after the restored ones, for next time.
            qWarning().noquote() << "Could not restore" << entry.id << failureText(std::current_exception());
        }
        if (!self) co_return;
        if (!queued) continue;
        PlaylistQueueEntry kept = entry;
        // The mixer's path is preferred; when the mixer reports none, the saved path is kept.
        kept.localPath = played ? played : entry.localPath;
        if (!n_.session.holds(ticket)) {
            // Chosen away meanwhile: the track is not this stream's any more.
            if (!n_.session.retired()) co_await sendBack(uuid, kept);
            // The loop stops here, and the entries not yet reached stay in the saved queue of the
            // stream that was left.
            break;
        }
        restored.append(kept);
    }
    if (!self) co_return;
    // Runs after a break as well, so entries restored before the switch keep their new paths.
    saveRestored(uuid, restored, saved);
    // The generation compare clears only this restore's own marker; a marker set by a newer
    // restore is left in place.
    if (restoringFor_ && restoringFor_->generation == ticket.generation) {
        restoringFor_.reset();
        update([](Fields& f) { f.restoring = false; });
    }
    if (held() && !restored.isEmpty())
        n_.line.setStatus(QStringLiteral("Restored %1 saved track%2.")
                              .arg(restored.size())
                              .arg(consoletext::pluralS(restored.size())));
}

// Example: saved [a, b, c], restored [a], store now [a, b, c, d] with d queued meanwhile, gives
// first [a, d] and after [b, c], saved as [a, d, b, c]. An entry the operator removed is absent
// from `now` and stays removed.
void ConsolePlaylist::saveRestored(const QString& uuid, const QList<PlaylistQueueEntry>& restored,
                                   const QList<PlaylistQueueEntry>& saved) {
    // What the operator queued or removed while the restore ran stays as
    // they left it; restored entries first, the others after them, for next time.
    const QList<PlaylistQueueEntry> now = n_.queueStore.load(uuid);
    QList<PlaylistQueueEntry> first, after;
    for (const PlaylistQueueEntry& e : now) {
        const auto done = std::find_if(restored.begin(), restored.end(),
                                       [&](const PlaylistQueueEntry& r) { return r.id == e.id; });
        // The restored copy is taken so the path the mixer reported replaces the saved one.
        if (done != restored.end())
            first.append(*done);
        else if (hasId(saved, e.id))
            after.append(e);
        else
            first.append(e);
    }
    n_.queueStore.save(uuid, n_.queueStore.usable(first + after));
}

// Success clears the status error and failure sets it; nothing is shown once the session is
// retired.
QCoro::Task<> ConsolePlaylist::playQueued(QString id) {
    QPointer<ConsolePlaylist> self(this);
    std::exception_ptr failure;
    try {
        co_await n_.mixer.play(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || n_.session.retired()) co_return;
    n_.line.setError(failure ? std::optional(operatorSentence(failure)) : std::nullopt);
}

// Failures of the mixer call reach the caller unchanged.
QCoro::Task<> ConsolePlaylist::pauseQueued(QString id) { co_await n_.mixer.pause(id); }

QCoro::Task<> ConsolePlaylist::removeQueued(QString id) {
    // The uuid is read before the await so the entry leaves the queue of the stream chosen when
    // removal began. If the mixer call throws, the saved queue is untouched.
    const QString uuid = n_.session.streamUuid();
    co_await n_.mixer.remove(id);
    if (uuid.isEmpty()) co_return;
    QList<PlaylistQueueEntry> entries = n_.queueStore.load(uuid);
    entries.removeIf([&](const PlaylistQueueEntry& e) { return e.id == id; });
    n_.queueStore.save(uuid, entries);
}

// The ticket is taken only after the picker closes, so the stream chosen at that moment receives
// the upload. uploading is cleared on success and failure alike, while this object lives.
QCoro::Task<> ConsolePlaylist::upload() {
    if (n_.session.streamUuid().isEmpty()) co_return;
    QPointer<ConsolePlaylist> self(this);
    const QStringList audio = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                               QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("flac")};
    const auto picked = co_await n_.files.pickSandboxFile(engine::PickKind::Custom, audio);
    if (!picked || !self || n_.session.retired()) co_return;
    const SessionTicket ticket = n_.session.ticket();
    if (ticket.stream.isEmpty()) co_return;
    update([](Fields& f) { f.uploading = true; });
    std::optional<QString> failure;
    try {
        co_await uploadPicked(ticket, *picked);
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure && n_.session.holds(ticket)) n_.line.setError(failure);
    update([](Fields& f) { f.uploading = false; });
}

// A stream left during the upload keeps the new asset in its saved queue under the picked path.
// Otherwise the library reloads, a local file is resolved preferring the picked one, and the mixer
// queues it, falling back to the picked path.
QCoro::Task<> ConsolePlaylist::uploadPicked(SessionTicket ticket, engine::PickedFile picked) {
    QPointer<ConsolePlaylist> self(this);
    auto held = [&] { return self && n_.session.holds(ticket); };
    const LibraryAsset asset = co_await n_.auth.api().uploadLibraryAsset(ticket.stream, picked.path, picked.name);
    if (!self || n_.session.retired()) co_return;
    if (!held()) {
        // Uploaded to a stream left meanwhile: it waits in that stream's queue.
        rememberQueued(ticket.stream, entryFor(asset, picked.path));
        co_return;
    }
    co_await refreshLibrary();
    if (!held()) co_return;
    const auto local = co_await localPathForWindowsQueue(ticket.stream, asset, picked.path);
    if (!held()) co_return;
    const auto played = co_await n_.mixer.queueTrack(asset, local.value_or(picked.path));
    if (!self || n_.session.retired()) co_return;
    if (!n_.session.holds(ticket)) {
        co_await sendBack(ticket.stream, entryFor(asset, played));
        co_return;
    }
    rememberQueued(ticket.stream, entryFor(asset, played));
    n_.line.say(QStringLiteral("Uploaded & queued “%1”.").arg(asset.title()));
}
