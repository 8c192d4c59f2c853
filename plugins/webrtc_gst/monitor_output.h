#pragma once

#include "plugins/gst_common/audio_fanout.h"
#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"

#include <memory>

namespace gstmedia {

// The operator's monitor on one output device: a pipeline of its own, fed
// from the desk's monitor mix.
class MonitorOutput {
public:
    // Opens the output ("default" or a device id) and starts it; raises
    // PlatformException when the device is gone or will not open. `onFailure`
    // runs on the UI thread when the output stops by itself later.
    static QCoro::Task<std::unique_ptr<MonitorOutput>> open(MediaConfig config, QString deviceId,
                                                            std::function<void(QString)> onFailure);
    ~MonitorOutput();

    GstElement* source() const { return source_; }
    // Stops the pipeline off the UI thread.
    static QCoro::Task<> close(std::unique_ptr<MonitorOutput> output);

private:
    MonitorOutput() = default;

    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    std::shared_ptr<UiRelay> relay_;
};

}  // namespace gstmedia
