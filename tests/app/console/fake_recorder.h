/*
 * Test doubles for the recorder: record() hands back a FakeRecording, kept in recordings with its
 * path in paths, that the test drives by hand, and exportMp3() hands back a FakeExport kept in
 * exports until the test calls finish() or the code under test cancels it. A recording's position
 * grows only through play(), and only while not paused.
 */
#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/recorder.h"
#include "engine/platform_exception.h"

#include <QFile>

#include <vector>

namespace consoletest {

// Behaves as the plug-in's recording: its clock moves only while not paused
// (here, by hand), and finish() closes it once.
struct FakeRecording : engine::Recording {
    std::chrono::milliseconds clock{0};
    bool paused = false;
    std::optional<engine::RecordingTags> finished;
    std::function<void(engine::RecordingStop, QString)> stopped;
    std::chrono::milliseconds position() const override { return clock; }
    qint64 bytesWritten() const override { return 0; }
    void setPaused(bool p) override { paused = p; }
    void onStopped(std::function<void(engine::RecordingStop, QString)> callback) override { stopped = std::move(callback); }
    QCoro::Task<> finish(engine::RecordingTags tags) override {
        finished = std::move(tags);
        co_return;
    }
    void play(std::chrono::milliseconds length) {
        // While paused, play() leaves the clock as it is: pausing at 1 s and then playing 2 s
        // keeps position() at 1 s.
        if (!paused) clock += length;
    }
};

// Declared ahead because FakeRecorder's exports names it; exportMp3 is defined at the end, once
// FakeExport is complete.
struct FakeExport;

struct FakeRecorder : engine::Recorder {
    std::vector<QString> paths;
    std::vector<std::shared_ptr<FakeRecording>> recordings;
    QString extension() const override { return QStringLiteral("opus"); }
    qint64 bytesPerHour() const override { return 58'000'000; }
    // 64 << 20 is 67,108,864 bytes, that is 64 MiB.
    qint64 reserveBytes() const override { return 64 << 20; }
    QCoro::Task<std::shared_ptr<engine::Recording>> record(QString path, engine::RecordingTags) override {
        paths.push_back(path);
        auto recording = std::make_shared<FakeRecording>();
        recordings.push_back(recording);
        co_return recording;
    }
    QCoro::Task<std::optional<std::chrono::milliseconds>> duration(QString) override { co_return std::nullopt; }
    std::vector<std::shared_ptr<FakeExport>> exports;
    std::shared_ptr<engine::RecordingExport> exportMp3(QString, QString to, engine::RecordingTags tags) override;
};

// An export as the plug-in's behaves: progress as the test moves it, the
// file made when it ends, nothing left when it is cancelled.
struct FakeExport : engine::RecordingExport {
    QString to;
    engine::RecordingTags tags;
    std::function<void(double)> progress;
    engine::Completion<> ended;
    void onProgress(std::function<void(double)> callback) override { progress = std::move(callback); }
    // Settles ended with a failure in place of resolving it, so done() ends without the file being
    // made.
    void cancel() override { ended.fail(std::make_exception_ptr(engine::PlatformException("cancelled", "The export was cancelled."))); }
    QCoro::Task<> done() override { co_await ended; }
    void finish() {
        progress(1.0);
        QFile file(to);
        // Opening for writing creates the empty output file before ended resolves, so whoever
        // awaits done() finds it.
        file.open(QIODevice::WriteOnly);
        ended.resolve();
    }
};

inline std::shared_ptr<engine::RecordingExport> FakeRecorder::exportMp3(QString, QString to, engine::RecordingTags tags) {
    auto job = std::make_shared<FakeExport>();
    job->to = to;
    job->tags = std::move(tags);
    exports.push_back(job);
    return job;
}

}  // namespace consoletest
