/*
 * Recorder facility backed by ProgrammeRecording: record() opens the Ogg Opus file on a worker
 * thread and only then taps the desk, duration() reads a file's length on a worker, and exports
 * are handed to Mp3Export.
 */
#include "plugins/recorder_gst/gst_recorder.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/recorder_gst/mp3_export.h"
#include "plugins/recorder_gst/ogg_opus_file.h"
#include "plugins/recorder_gst/programme_recording.h"

#include <QFile>

namespace gstmedia {

// 128000 bit/s is 16000 bytes/s, or 57,600,000 bytes an hour; adding 2 % gives 58,752,000, and the
// fixed comment packet is added on top.
qint64 GstRecorder::bytesPerHour() const {
    // Constrained VBR stays near its rate; Ogg pages add about 1 %, the comment header 64 KiB.
    return qint64(kBitrate) / 8 * 3600 * 102 / 100 + OggOpusFile::kCommentPacketSize;
}

QCoro::Task<std::shared_ptr<engine::Recording>> GstRecorder::record(QString path, engine::RecordingTags tags) {
    auto desk = desk_ ? desk_() : nullptr;
    if (!desk) throw engine::PlatformException("unavailable", "There is no mix to record.");
    auto recording = ProgrammeRecording::create({kBitrate, kComplexity, kReserveBytes});
    // A raw pointer is enough for the worker: `recording` keeps the object alive across the await.
    ProgrammeRecording* opening = recording.get();
    auto open = engine::workers::run([opening, path, tags] { opening->open(path, tags); });
    co_await std::move(open);
    recording->tap(*desk);
    co_return recording;
}

QCoro::Task<std::optional<std::chrono::milliseconds>> GstRecorder::duration(QString path) {
    const std::string file = QFile::encodeName(path).toStdString();
    auto reading = engine::workers::run([file] { return oggOpusDuration(file); });
    co_return co_await std::move(reading);
}

std::shared_ptr<engine::RecordingExport> GstRecorder::exportMp3(QString from, QString to, engine::RecordingTags tags) {
    return Mp3Export::start(std::move(from), std::move(to), std::move(tags));
}

}  // namespace gstmedia
