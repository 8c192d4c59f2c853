#pragma once

#include "app/console/field_change.h"
#include "app/console/broadcast_session.h"
#include "app/models/media.h"
#include "app/services/mixer/playlist_queue_store.h"
#include "engine/facilities/file_picker.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AuthState;
class MixerBridge;
class PickedFiles;
class StatusLine;

namespace engine {
class Folders;
}

// The audio mixed into the broadcast beside the microphone: the stream's
// library, the queued tracks and their memory per stream, uploads of new
// audio. Every answer is kept only while its stream is still the one chosen.
class ConsolePlaylist : public QObject {
    Q_OBJECT
public:
    struct Fields {
        QList<LibraryAsset> library;
        // A saved queue is being restored into the mixer.
        bool restoring = false;
        // An audio file is being uploaded.
        bool uploading = false;
        bool operator==(const Fields&) const = default;
    };
    struct Needs {
        AuthState& auth;
        MixerBridge& mixer;
        PlaylistQueueStore& queueStore;
        BroadcastSession& session;
        StatusLine& line;
        PickedFiles& files;
        std::shared_ptr<engine::Folders> folders;
    };

    ConsolePlaylist(Needs needs, QObject* parent);

    const Fields& fields() const { return f_; }

    QCoro::Task<> refreshLibrary();
    QCoro::Task<> queueAsset(LibraryAsset asset);
    QCoro::Task<> restoreSavedQueue(QString uuid);
    // The local file a queued asset plays from, downloaded from `uuid`'s
    // library when missing; none when it cannot be had.
    QCoro::Task<std::optional<QString>> localPathForWindowsQueue(QString uuid, LibraryAsset asset,
                                                                std::optional<QString> pickedPath = {});
    QCoro::Task<> playQueued(QString id);
    QCoro::Task<> restartQueued(QString id) { return playQueued(std::move(id)); }
    QCoro::Task<> pauseQueued(QString id);
    QCoro::Task<> removeQueued(QString id);
    QCoro::Task<> upload();
    // The stream was left: its library goes.
    void forgetLibrary();

    // Saved last in `uuid`'s queue; an entry of the same id goes first.
    void rememberQueued(const QString& uuid, PlaylistQueueEntry entry);

signals:
    void changed();

private:
    template <class Change>
    void update(Change&& change) {
        if (applyFieldChange(f_, std::forward<Change>(change))) emit changed();
    }
    QString localTrackPath(const LibraryAsset& asset) const;
    bool fileExists(const QString& path) const;
    // The mixer has a track of this id.
    bool playing(const QString& id) const;
    // Saves what a restore did into what the store holds by now.
    void saveRestored(const QString& uuid, const QList<PlaylistQueueEntry>& restored,
                      const QList<PlaylistQueueEntry>& saved);
    // A track queued for a stream that is no longer chosen leaves the mixer
    // and is kept in its own stream's queue.
    QCoro::Task<> sendBack(QString uuid, PlaylistQueueEntry entry);
    QCoro::Task<> uploadPicked(SessionTicket ticket, engine::PickedFile picked);

    Needs n_;
    std::optional<SessionTicket> restoringFor_;
    Fields f_;
};
