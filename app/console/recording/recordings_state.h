#pragma once

#include "app/console/question.h"
#include "app/console/recording/timeline.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/recorder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// One recording on disk, as the list shows it.
struct RecordingItem {
    QString path;  // the audio
    QDateTime started;
    QString stream;
    QString title;
    std::chrono::milliseconds duration{0};
    qint64 bytes = 0;
    QList<TimelineEntry> timeline;  // empty when its timeline file is missing
    bool operator==(const RecordingItem&) const = default;
};

struct RecordingsDependencies {
    std::shared_ptr<engine::Recorder> recorder;
    // Plays recordings on the operator's headphones, never to listeners.
    std::shared_ptr<engine::AudioPlayerFactory> players;
    QString musicFolder;
    // Shows a folder in the file manager.
    std::function<void(const QString& folder)> openFolder;
    // Asked before a recording is deleted; without it nothing is.
    Ask ask;
};

// The recordings view without its widgets: every stream's past recordings,
// newest first; one played on the headphones, moved through by position or
// chapter; the folder of one opened; one exported as MP3 with its chapters,
// with progress and Cancel; one deleted once the operator said yes.
class RecordingsState : public QObject {
    Q_OBJECT
public:
    // The recording in the player.
    struct Playback {
        QString path;
        std::chrono::milliseconds position{0};
        std::chrono::milliseconds duration{0};
        bool playing = false;
        bool operator==(const Playback&) const = default;
    };
    struct Fields {
        bool loading = false;
        QList<RecordingItem> items;
        std::optional<int> selected;
        std::optional<Playback> playback;
        std::optional<double> exportProgress;  // an export runs
        std::optional<QString> status;
        bool operator==(const Fields&) const = default;
    };

    explicit RecordingsState(RecordingsDependencies dependencies, QObject* parent = nullptr);
    ~RecordingsState() override;

    const Fields& fields() const { return f_; }
    const RecordingItem* selectedItem() const;
    // The chosen recording's chapters, to jump to.
    QList<Chapter> chapters() const;
    // True when the chosen recording is the one in the player.
    bool selectedIsLoaded() const;

    QCoro::Task<> refresh();
    void select(int index);
    // Plays the chosen recording, or pauses it when it plays.
    QCoro::Task<> playOrPause();
    // Moves the chosen recording's playback there, and plays it.
    QCoro::Task<> seek(std::chrono::milliseconds position);
    QCoro::Task<> jumpToChapter(int index);
    void openFolder();
    QCoro::Task<> exportMp3();
    void cancelExport();
    QCoro::Task<> deleteSelected();

signals:
    void changed();

private:
    template <class Change>
    void update(Change&& change) {
        Fields next = f_;
        change(next);
        if (next == f_) return;
        f_ = std::move(next);
        emit changed();
    }

    // The chosen recording in a new player, paused at its start.
    QCoro::Task<bool> loadSelected();
    // True once the selected recording's player is loaded; false without a
    // selection, on failure, or when this state is gone meanwhile.
    QCoro::Task<bool> selectionReady();
    void releasePlayer();
    void readPosition();

    RecordingsDependencies deps_;
    Fields f_;
    std::shared_ptr<engine::RecordingExport> export_;
    std::shared_ptr<engine::AudioPlayer> player_;
    QTimer* positionTimer_;
};
