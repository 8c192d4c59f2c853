#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/recorder.h"
#include "plugins/gst_common/gst_support.h"

#include <QTimer>
#include <memory>

namespace gstmedia {

// A recording decoded and encoded again as a constant 128 kb/s MP3 (what
// podcast feeds expect: exact durations and seeking without a Xing frame),
// behind an ID3v2.3 tag with the chapters. It is written to "{to}.part",
// which takes the final name only when whole.
class Mp3Export : public engine::RecordingExport, public std::enable_shared_from_this<Mp3Export> {
public:
    static std::shared_ptr<Mp3Export> start(QString from, QString to, engine::RecordingTags tags);
    ~Mp3Export() override;

    void onProgress(std::function<void(double)> callback) override { progress_ = std::move(callback); }
    void cancel() override;
    QCoro::Task<> done() override;

private:
    Mp3Export() = default;
    QCoro::Task<> run(QString from, engine::RecordingTags tags);
    void build(const QString& from);
    void onBusMessage(GstMessage* message);
    void reportProgress();
    QCoro::Task<> stop();

    QString to_;
    QString part_;
    std::chrono::milliseconds length_{0};
    GstElement* pipeline_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
    QTimer ticker_;
    std::function<void(double)> progress_;
    engine::Completion<> finished_;  // the pipeline reached its end or failed
    engine::Completion<> done_;
    bool cancelled_ = false;
};

}  // namespace gstmedia
