#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/webrtc_stack.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

namespace gstmedia {

// One captured input: a running pipeline that converts it to stereo 48 kHz and
// measures its level. Publishing captures the same input on its own, so
// stopping or replacing this track never interrupts a publication.
class CaptureTrack : public engine::MediaStreamTrack {
public:
    // Starts capturing; fails with PlatformException when the input does not start.
    static QCoro::Task<std::shared_ptr<CaptureTrack>> start(MediaConfig config, QString deviceId);
    ~CaptureTrack() override;

    QString id() const override { return id_; }
    QString kind() const override { return QStringLiteral("audio"); }
    QString deviceId() const override { return deviceId_; }
    QCoro::Task<> stop() override;
    void setLevelListener(engine::AudioLevelListener listener) override { levelListener_ = std::move(listener); }

private:
    CaptureTrack() = default;
    void onBusMessage(GstMessage* message);

    QString id_;
    QString deviceId_;
    GstElement* pipeline_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    engine::Completion<> started_;
    engine::AudioLevelListener levelListener_;
};

class CaptureStream : public engine::MediaStream {
public:
    explicit CaptureStream(std::shared_ptr<CaptureTrack> track);
    QString id() const override { return id_; }
    std::vector<std::shared_ptr<engine::MediaStreamTrack>> getTracks() const override { return {track_}; }

private:
    QString id_;
    std::shared_ptr<CaptureTrack> track_;
};

}  // namespace gstmedia
