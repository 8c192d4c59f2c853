#pragma once

#include "app/console/field_change.h"
#include "app/console/broadcast_session.h"
#include "app/console/chassis_controls.h"
#include "app/console/console_gallery.h"
#include "app/console/console_playlist.h"
#include "app/console/picked_files.h"
#include "app/console/status_line.h"
#include "app/console/studio_tutorial_store.h"
#include "app/console/studio_workspace.h"
#include "app/services/mixer/mixer_bridge.h"
#include "app/services/mixer/playlist_queue_store.h"
#include "engine/facilities/file_picker.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthState;
class ConsoleRecording;

namespace engine {
class Folders;
class Recorder;
class Messenger;
class Preferences;
class Share;
}  // namespace engine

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
    std::shared_ptr<engine::Recorder> recorder = {};  // may be absent: nothing is recorded
};

// The controller of the whole console. Its parts each keep their own fields
// and say when they change, so the screen redraws only what changed: the
// broadcast session (stream, event, going live), the playlist, the chassis'
// controls, the gallery, the recording and the status line. The console itself keeps the
// layout (loading, workspace, tour) and runs start-up and the stream switch.
class ConsoleState : public QObject {
    Q_OBJECT
public:
    struct Fields {
        StudioWorkspace workspace = StudioWorkspace::Live;
        bool tourVisible = false;
        bool tourChecked = false;
        bool loading = true;
        bool operator==(const Fields&) const = default;
    };

    explicit ConsoleState(ConsoleDependencies dependencies, QObject* parent = nullptr);
    ~ConsoleState() override;

    const Fields& fields() const { return f_; }
    MixerBridge& mixer() { return *mixer_; }
    const MixerBridge& mixer() const { return *mixer_; }
    BroadcastSession& session() { return *session_; }
    const BroadcastSession& session() const { return *session_; }
    ConsolePlaylist& playlist() { return *playlist_; }
    const ConsolePlaylist& playlist() const { return *playlist_; }
    ChassisControls& chassis() { return *chassis_; }
    const ChassisControls& chassis() const { return *chassis_; }
    ConsoleGallery& gallery() { return *gallery_; }
    const ConsoleGallery& gallery() const { return *gallery_; }
    StatusLine& statusLine() { return *line_; }
    const StatusLine& statusLine() const { return *line_; }
    ConsoleRecording& recording() { return *recording_; }
    const ConsoleRecording& recording() const { return *recording_; }
    PickedFiles& files() { return files_; }
    PlaylistQueueStore& queueStore() { return queueStore_; }
    StudioTutorialStore& tutorialStore() { return tutorialStore_; }
    AuthState& auth() { return deps_.auth; }
    // Something that keeps the library and gallery from starting another
    // upload, removal or arming is under way.
    bool busy() const;

    // Start-up and stream choice. The mixer is listened to from the start;
    // initState starts the start-up without waiting for it.
    void initState();
    QCoro::Task<> bootstrap();
    QCoro::Task<> selectStream(std::optional<QString> uuid);
    QCoro::Task<> share();
    void onMixer();
    QCoro::Task<> signOut();
    // Closing the window: ends a running publication first, so that no
    // session stays open on the service.
    QCoro::Task<> shutDown();
    // The console is no longer shown: every operation stops at its next wait.
    void dispose();

    // Workspaces and the tour.
    void setWorkspace(StudioWorkspace workspace);
    void setTourWorkspace(StudioWorkspace workspace) { setWorkspace(workspace); }
    void showTour();
    QCoro::Task<> maybeShowTour();
    QCoro::Task<> finishTour();

signals:
    // The console's own fields changed.
    void changed();
    // A short confirmation for the operator, shown for a few seconds.
    void notice(const QString& text);

private:
    template <class Change>
    void update(Change&& change) {
        if (applyFieldChange(f_, std::forward<Change>(change))) emit changed();
    }
    bool shown() const { return !session_->retired(); }
    QCoro::Task<> offlineMode(QString uuid, QString message);

    ConsoleDependencies deps_;
    MixerBridge* mixer_;
    StudioTutorialStore tutorialStore_;
    PlaylistQueueStore queueStore_;
    PickedFiles files_;
    StatusLine* line_;
    ChassisControls* chassis_;
    BroadcastSession* session_;
    ConsolePlaylist* playlist_;
    ConsoleGallery* gallery_;
    ConsoleRecording* recording_;
    QMetaObject::Connection mixerListener_;
    std::optional<QString> mixerSaid_;  // the mixer's status sentence the console last saw
    Fields f_;
};
