#pragma once

#include "app/console/console_gallery.h"
#include "app/console/studio_tutorial_store.h"
#include "app/console/studio_workspace.h"
#include "app/models/broadcast.h"
#include "app/models/media.h"
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/playlist_queue_store.h"
#include "engine/facilities/file_picker.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthState;

namespace engine {
class Folders;
class Messenger;
class Preferences;
class Share;
}  // namespace engine

// Everything the console state reads and writes, compared as a whole so that
// a change that changes nothing tells nobody.
struct ConsoleFields {
    std::optional<CreatorHome> home;
    std::optional<StreamSummary> stream;
    std::optional<EventSummary> event;
    QList<LibraryAsset> library;
    QList<GalleryItem> gallery;
    StudioWorkspace workspace = StudioWorkspace::Live;
    bool tourVisible = false;
    bool tourChecked = false;
    bool loading = true;
    bool busy = false;
    bool onAir = false;
    bool resumePending = false;
    bool micMuted = false;
    bool playlistMuted = false;
    bool micCued = false;
    bool playlistCued = false;
    double micGain = 1.0;
    double playlistGain = 1.0;
    double masterGain = 1.0;
    bool mono = false;
    std::optional<QString> error;
    QString status = QStringLiteral("Loading mixer…");
    std::optional<std::chrono::steady_clock::time_point> liveSince;
    std::chrono::milliseconds elapsed{0};
    bool restoringQueue = false;

    bool operator==(const ConsoleFields&) const = default;
};

// What the console state runs on; the app entry fills it from the engine's
// facilities, tests from fakes.
struct ConsoleDependencies {
    AuthState& auth;
    engine::Messenger& messenger;
    std::shared_ptr<engine::Preferences> preferences;
    std::shared_ptr<engine::Folders> folders;
    std::shared_ptr<engine::FilePicker> filePicker;  // may be absent: nothing is picked
    std::shared_ptr<engine::Share> share;            // may be absent: the link is not copied
    MixerBridge::EngineFactory mixerEngine;
    PlaylistQueueStore::FileExists fileExists = {};
    std::function<std::chrono::steady_clock::time_point()> now = {};
};

// The controller of the whole console: start-up, stream choice, the broadcast
// lifecycle, playlist and library, microphone, the gallery and the chassis'
// controls. It holds no widget; the console screen draws it on `changed` and
// hands the operator's actions to its operations. Operations that wait check
// that the state still exists after every wait.
class ConsoleState : public QObject, private GalleryConsole {
    Q_OBJECT
public:
    explicit ConsoleState(ConsoleDependencies dependencies, QObject* parent = nullptr);
    ~ConsoleState() override;

    const ConsoleFields& fields() const { return f_; }
    MixerBridge& mixer() { return *mixer_; }
    const MixerBridge& mixer() const { return *mixer_; }
    PlaylistQueueStore& queueStore() { return queueStore_; }
    StudioTutorialStore& tutorialStore() { return tutorialStore_; }
    AuthState& auth() { return deps_.auth; }
    // The gallery operations of the open event.
    ConsoleGallery& gallery() { return *gallery_; }
    const ConsoleGallery& gallery() const { return *gallery_; }

    // Derived values.
    std::optional<qint64> openEventId() const override;
    bool galleryReady() const override;
    std::optional<QString> listenUrl() const;
    QString clock() const;
    bool goLiveAllowed() const;
    // The microphone permission must still be granted, or was refused with no
    // microphone armed.
    bool needsMicPermission() const;

    // Start-up and broadcast lifecycle. The mixer is listened to from the
    // start; initState starts the start-up without waiting for it.
    void initState();
    QCoro::Task<> bootstrap();
    QCoro::Task<> selectStream(std::optional<QString> uuid);
    QCoro::Task<> goLive();
    QCoro::Task<> pause();
    QCoro::Task<> end();
    QCoro::Task<> share();
    void onMixer();
    QCoro::Task<> signOut();
    // Closing the window: ends a running publication first, so that no
    // session stays open on the service.
    QCoro::Task<> shutDown();
    void dispose();

    // Workspaces and the tour.
    void setWorkspace(StudioWorkspace workspace);
    void setTourWorkspace(StudioWorkspace workspace) { setWorkspace(workspace); }
    void showTour();
    QCoro::Task<> maybeShowTour();
    QCoro::Task<> finishTour();

    // Playlist, library and microphone.
    QCoro::Task<> refreshLibrary();
    QCoro::Task<> queueAsset(LibraryAsset asset);
    QCoro::Task<> rememberQueued(PlaylistQueueEntry entry);
    QCoro::Task<> restoreSavedQueue(QString uuid);
    QCoro::Task<std::optional<QString>> localPathForWindowsQueue(LibraryAsset asset,
                                                                std::optional<QString> pickedPath = {});
    QCoro::Task<> playQueued(QString id);
    QCoro::Task<> restartQueued(QString id) { return playQueued(std::move(id)); }
    QCoro::Task<> pauseQueued(QString id);
    QCoro::Task<> removeQueued(QString id);
    QCoro::Task<> upload();
    QCoro::Task<> selectMic(std::optional<QString> id);
    QCoro::Task<> enableMic();
    QCoro::Task<std::optional<engine::PickedFile>> pickSandboxFile(
        engine::PickKind kind, QStringList allowedExtensions = {}) override;
    QCoro::Task<std::optional<QString>> persistPickedStudioFile(engine::PickedFile file);

    // The chassis' controls.
    void onMicGain(double gain);
    void onPlaylistGain(double gain);
    void onMasterGain(double gain);
    void onMicMute();
    void onPlaylistMute();
    void onMicCue();
    void onPlaylistCue();
    QCoro::Task<> onSelectMic(std::optional<QString> id) { return selectMic(std::move(id)); }
    QCoro::Task<> onEnableMic() { return enableMic(); }
    void onMono(bool on);
    // The chosen stream's "send the playlist to listeners", turned over.
    void onPlaylistToListeners();
    QCoro::Task<> onSelectOutput(std::optional<QString> id);
    QCoro::Task<> onReloadDevices();

signals:
    // Any field changed; the screen redraws.
    void changed();
    // A short confirmation for the operator, shown for a few seconds.
    void notice(const QString& text);

private:
    // Applies `change` to a copy of the fields and tells listeners only when
    // the copy differs.
    template <class Change>
    void update(Change&& change) {
        ConsoleFields next = f_;
        change(next);
        if (next == f_) return;
        const bool streamChosen = streamUuidOf(next) != streamUuidOf(f_);
        f_ = std::move(next);
        // The mixer's per-stream choices follow the stream, however it was chosen.
        if (streamChosen) mixer_->setStreamUuid(streamUuidOf(f_));
        emit changed();
    }
    // What the gallery operations write.
    ApiClient& api() override;
    std::optional<QString> streamUuid() const override;
    void setGallery(QList<GalleryItem> items) override;
    void setBusy(bool busy) override;
    void setStatus(QString status) override;
    void setError(std::optional<QString> error) override;
    bool screenShown() const override { return !disposed_; }

    static QString streamUuidOf(const ConsoleFields& f) { return f.stream ? f.stream->uuid() : QString(); }
    std::chrono::steady_clock::time_point now() const;
    void startClock();
    void stopClock();
    QCoro::Task<> armSavedOrDefaultMic();
    enum class Leaving { Pause, End };
    // Pause and end differ only in the service call and what stays open.
    QCoro::Task<> leaveAir(Leaving how);
    QCoro::Task<> offlineMode(QString uuid, QString message);
    QString localTrackPath(const LibraryAsset& asset) const;
    bool fileExists(const QString& path) const;

    ConsoleDependencies deps_;
    MixerBridge* mixer_;
    StudioTutorialStore tutorialStore_;
    PlaylistQueueStore queueStore_;
    ConsoleGallery* gallery_;
    QTimer clockTimer_;
    QMetaObject::Connection mixerListener_;
    bool disposed_ = false;
    ConsoleFields f_;
};
