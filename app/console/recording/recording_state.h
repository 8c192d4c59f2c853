#pragma once

#include "app/console/recording/timeline.h"
#include "app/console/recording/timeline_files.h"
#include "engine/facilities/recorder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace engine {
class Preferences;
}

// What the recording needs from the machine; tests hand in fakes.
struct RecordingDependencies {
    std::shared_ptr<engine::Recorder> recorder;  // none: this machine cannot record
    engine::Preferences& preferences;
    QString musicFolder;
    // Bytes free on the file system of a folder (or of its nearest existing
    // parent); none when it cannot be told. Never blocks the UI thread.
    std::function<QCoro::Task<std::optional<qint64>>(QString folder)> freeSpace;
    std::function<QDateTime()> now;
};

// The broadcast as the recording sees it.
struct RecordingBroadcast {
    QString streamUuid;
    QString streamTitle;
    QString organisation;
    std::optional<qint64> eventId;
    QString eventTitle;
    bool onAir = false;
    bool resumePending = false;  // paused: the event stays open
    bool operator==(const RecordingBroadcast&) const = default;
};

// The recording of what listeners hear, one file per event: it starts when
// the operator goes live with REC on, leaves out paused stretches, and is
// closed at End. REC is remembered per stream ("studio_desktop.record.{uuid}",
// on unless switched off). Everything the console put on the listen page and
// every broadcast event is stamped on the recording's own clock and written
// next to the audio as it happens (JSON and WebVTT); the chapters go into
// the audio when it is closed.
class RecordingState : public QObject {
    Q_OBJECT
public:
    static inline const QString kRecordKey = QStringLiteral("studio_desktop.record.");
    static inline const QString kDiskFull =
        QStringLiteral("Recording stopped — the disk is full. The broadcast goes on.");
    static constexpr std::chrono::hours kWarnBelow{2};
    // What the console says before going live when less is left.
    static QString lowSpaceText(std::chrono::minutes left);

    struct Fields {
        bool available = false;
        bool enabled = true;
        bool recording = false;  // a file is open
        bool paused = false;
        std::chrono::milliseconds position{0};
        QString folder;    // where this stream's recordings go
        QString fileName;  // the one being written
        std::optional<QString> stopped;       // why writing stopped by itself
        std::optional<QString> spaceWarning;  // before going live
        bool operator==(const Fields&) const = default;
    };

    explicit RecordingState(RecordingDependencies dependencies, QObject* parent = nullptr);
    ~RecordingState() override;

    const Fields& fields() const { return f_; }
    const QList<TimelineEntry>& timeline() const { return entries_; }

    // The REC switch of the chosen stream.
    void setEnabled(bool on);
    // The broadcast changed; the recording follows it.
    void setBroadcast(RecordingBroadcast broadcast);
    // An entry of the timeline, stamped now; kept only while recording.
    void note(TimelineKind kind, QString subject = {}, QString text = {}, int slide = 0, int slides = 0);
    // Closes the file (the window is closing).
    QCoro::Task<> shutDown();
    // Bytes free where `folder` is or will be made, read off the UI thread.
    static QCoro::Task<std::optional<qint64>> freeSpaceOf(QString folder);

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
    void follow();
    QCoro::Task<> start(RecordingBroadcast broadcast, quint64 generation);
    QCoro::Task<> finish(bool ended);
    void applyPause();
    void onStopped(engine::RecordingStop reason, QString detail);
    QCoro::Task<> checkSpace();
    void writeTimeline(std::optional<RecordingFacts> facts = std::nullopt);
    QCoro::Task<> writeTimelineFiles();
    QString streamFolder() const;
    RecordingFacts facts() const;
    engine::RecordingTags tags() const;

    RecordingDependencies deps_;
    Fields f_;
    RecordingBroadcast broadcast_;
    // The event the open file belongs to.
    std::optional<RecordingBroadcast> recorded_;
    std::shared_ptr<engine::Recording> recording_;
    QString path_;
    QDateTime started_;
    QList<TimelineEntry> entries_;
    bool starting_ = false;
    // Nothing more is recorded for this event after writing stopped by
    // itself, until REC is switched on again.
    std::optional<qint64> stoppedEvent_;
    quint64 generation_ = 0;
    bool timelineWriting_ = false;
    std::optional<TimelineFiles> pendingTimeline_;
    QTimer ticker_;
    QTimer spaceTimer_;
    bool disposed_ = false;
};
