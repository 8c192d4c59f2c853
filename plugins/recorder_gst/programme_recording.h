#pragma once

#include "engine/facilities/audio_mix.h"
#include "engine/facilities/recorder.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/recorder_gst/ogg_opus_file.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

namespace gstmedia {

// The programme written to an Ogg Opus file as it is mixed. The desk's tap
// hands each mixed block to this pipeline's appsrc without waiting; the
// pipeline's own thread encodes and writes, so a slow or full disk never
// holds up the desk, the broadcast or the UI thread.
class ProgrammeRecording : public engine::Recording,
                           public std::enable_shared_from_this<ProgrammeRecording> {
public:
    struct Settings {
        int bitrate = 128000;
        int complexity = 5;
        qint64 reserveBytes = 0;
    };
    // On the UI thread.
    static std::shared_ptr<ProgrammeRecording> create(Settings settings);
    ~ProgrammeRecording() override;

    // Makes the file and starts the pipeline; blocking: off the UI thread.
    void open(const QString& path, const engine::RecordingTags& tags);
    // Starts taking the programme; on the UI thread.
    void tap(engine::AudioMix& mix);

    std::chrono::milliseconds position() const override;
    qint64 bytesWritten() const override { return bytes_.load(); }
    void setPaused(bool paused) override { paused_ = paused; }
    void onStopped(std::function<void(engine::RecordingStop, QString)> callback) override {
        stopped_ = std::move(callback);
    }
    QCoro::Task<> finish(engine::RecordingTags tags) override;

private:
    ProgrammeRecording() = default;
    // On the desk's thread.
    void take(const float* frames, std::size_t count);
    // On the pipeline's thread.
    void write(GstSample* sample);
    void failLater(engine::RecordingStop reason, const QString& detail);
    // On the UI thread.
    void fail(engine::RecordingStop reason, const QString& detail);
    // Blocking: drains the pipeline and closes the file.
    void close(const engine::RecordingTags& tags);

    Settings settings_;
    QString path_;
    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    std::shared_ptr<void> tap_;
    std::shared_ptr<UiRelay> relay_;
    std::mutex fileMutex_;  // the pipeline's thread, then close()
    std::unique_ptr<OggOpusFile> file_;
    engine::RecordingTags tags_;
    bool begun_ = false;
    int pagesSinceSpaceCheck_ = 0;
    std::promise<void> drained_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<qint64> bytes_{0};
    bool finishing_ = false;
    std::function<void(engine::RecordingStop, QString)> stopped_;
};

}  // namespace gstmedia
