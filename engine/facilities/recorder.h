#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// Records the desk's programme, what listeners hear, into files, and turns a
// recording into a podcast file. Every callback runs on the UI thread; no
// call blocks it; failures raise PlatformException.

struct RecordingChapter {
    std::chrono::milliseconds start{0};
    std::chrono::milliseconds end{0};
    QString title;
};

// Written into the file where its format holds them.
struct RecordingTags {
    QString title;   // the event
    QString artist;  // the organisation
    QString album;   // the stream
    QString date;    // "yyyy-mm-dd"
    std::vector<RecordingChapter> chapters;
};

enum class RecordingStop {
    DiskFull,     // the disk is full, or nearly so: the rest of the machine keeps some room
    WriteFailed,  // the file could not be written
};

// One file being written. It is readable at every moment, so a crash, a kill
// or a power cut loses only the last moments.
class Recording {
public:
    virtual ~Recording();
    // The sound written so far, pauses left out: the recording's own clock.
    virtual std::chrono::milliseconds position() const = 0;
    virtual qint64 bytesWritten() const = 0;
    // While paused, the programme is left out of the file.
    virtual void setPaused(bool paused) = 0;
    // Writing stopped by itself; the file keeps what came before. Called at
    // most once, never after finish().
    virtual void onStopped(std::function<void(RecordingStop reason, QString detail)> callback) = 0;
    // Closes the file with these tags (chapters that do not fit are left
    // out). Also after a stop, to close what was written.
    virtual QCoro::Task<> finish(RecordingTags tags) = 0;
};

// Follows one export; cancel() stops it and removes what it wrote.
class RecordingExport {
public:
    virtual ~RecordingExport();
    // 0 to 1, a few times a second.
    virtual void onProgress(std::function<void(double)> callback) = 0;
    virtual void cancel() = 0;
    // Completes when the file is whole; raises when it failed or was cancelled.
    virtual QCoro::Task<> done() = 0;
};

class Recorder {
public:
    virtual ~Recorder();
    // The file name extension of recordings, without the dot.
    virtual QString extension() const = 0;
    // How much disk an hour of recording takes, at most.
    virtual qint64 bytesPerHour() const = 0;
    // Recording stops while this much is still free.
    virtual qint64 reserveBytes() const = 0;
    // Starts writing the programme into `path`; its folder is made. Raises
    // PlatformException "exists" when the path is taken (nothing is ever
    // overwritten), "disk-full" when the disk has no room to spare, and
    // another code when the file cannot be made.
    virtual QCoro::Task<std::shared_ptr<Recording>> record(QString path, RecordingTags tags) = 0;
    // The length of a recording, also of one cut short; none when unreadable.
    virtual QCoro::Task<std::optional<std::chrono::milliseconds>> duration(QString path) = 0;
    // An MP3 of the recording at `to` (which must not exist), with the tags
    // and chapters as ID3 frames.
    virtual std::shared_ptr<RecordingExport> exportMp3(QString from, QString to, RecordingTags tags) = 0;
};

}  // namespace engine
