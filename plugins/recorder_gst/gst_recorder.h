#pragma once

#include "engine/facilities/audio_mix.h"
#include "engine/facilities/recorder.h"

#include <functional>
#include <memory>

namespace gstmedia {

// The desk to record from, asked for when a recording starts.
using DeskSource = std::function<std::shared_ptr<engine::AudioMix>()>;

// Recordings as Ogg Opus at 128 kb/s: a format that stays readable when cut
// off at any byte, a sixth of the size of FLAC, and one podcast players
// take; exports as MP3.
class GstRecorder : public engine::Recorder {
public:
    explicit GstRecorder(DeskSource desk) : desk_(std::move(desk)) {}

    QString extension() const override { return QStringLiteral("opus"); }
    qint64 bytesPerHour() const override;
    qint64 reserveBytes() const override { return kReserveBytes; }
    QCoro::Task<std::shared_ptr<engine::Recording>> record(QString path, engine::RecordingTags tags) override;
    QCoro::Task<std::optional<std::chrono::milliseconds>> duration(QString path) override;
    std::shared_ptr<engine::RecordingExport> exportMp3(QString from, QString to, engine::RecordingTags tags) override;

    // Left free for the rest of the machine: settings, logs, the track cache.
    static constexpr qint64 kReserveBytes = 64LL << 20;
    static constexpr int kBitrate = 128000;
    // Half the encoder's cost of the highest complexity; at 128 kb/s the
    // difference does not show in speech or music.
    static constexpr int kComplexity = 5;

private:
    DeskSource desk_;
};

}  // namespace gstmedia
