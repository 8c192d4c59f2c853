#pragma once

#include "app/console/recording/recording_state.h"
#include "app/services/live_board_sync.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class BroadcastSession;
class ConsoleGallery;
class MixerBridge;

// The recording as the console drives it: it follows the broadcast session
// and stamps on its timeline what listeners saw and heard happen — items put
// on the listen page, gallery posts, a lost and recovered connection, the
// silence alarm, the microphone's mute.
class ConsoleRecording : public QObject {
    Q_OBJECT
public:
    struct Needs {
        BroadcastSession& session;
        MixerBridge& mixer;
        ConsoleGallery& gallery;
    };
    ConsoleRecording(Needs needs, RecordingDependencies dependencies, QObject* parent = nullptr);

    RecordingState& state() { return *state_; }
    const RecordingState& state() const { return *state_; }
    // What the recordings view needs to list, export and delete recordings.
    const std::shared_ptr<engine::Recorder>& recorder() const { return recorder_; }
    const QString& musicFolder() const { return musicFolder_; }

    // A panel of the live board has put this on the listen page.
    void boardShown(const LiveBoardItem& item);
    // Closes the file (the window is closing).
    QCoro::Task<> shutDown();

private:
    void onSession();
    void onMixer();

    Needs n_;
    std::shared_ptr<engine::Recorder> recorder_;
    QString musicFolder_;
    RecordingState* state_;
    bool reconnecting_ = false;
    bool silent_ = false;
    bool micMuted_ = false;
    bool recording_ = false;
    // What the page showed last: a still sent again from the same source, or
    // a slide cued again, changes nothing a listener sees.
    std::optional<LiveBoardItem> lastShown_;
};
