#pragma once

#include "plugins/gst_common/gst_support.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include "engine/facilities/completion.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>

namespace speech {

struct RecognizerConfig {
    gstmedia::MediaConfig media;
    SpeechModel model = SpeechModel::standard();
    DecoderTuning tuning;
    // Replace every input when set, for tests and the offline tool, and are
    // read as fast as they decode: a sound file, or a GStreamer pipeline
    // description whose output is raw audio.
    QString sourceFile;
    QString sourcePipeline;

    static RecognizerConfig fromEnvironment();
};

// A pipeline from the configured input (a microphone by the WebRTC stack's
// device id, or the test and tool stand-ins) to an app sink named "speech"
// that gives 16 kHz mono 16-bit samples. Raises PlatformException
// ("audio_error") when it cannot be made.
QCoro::Task<GstElement*> speechInput(const RecognizerConfig& config, const QString& deviceId);

// One capture: the pipeline plays, and a worker pulls its samples until the
// input ends or the capture is ended. What the worker learns reaches the UI
// thread through relay(), which closes when the capture ends.
class Capture {
public:
    struct Handlers {
        // On the worker: the next samples.
        std::function<void(std::span<const std::int16_t>)> samples;
        // On the worker, after the last samples: the input ended, or the
        // capture was ended keeping what it heard.
        std::function<void()> finish;
        // On the UI thread: the input ended (true) or failed (false, with a
        // message), unless the capture was ended first.
        std::function<void(bool, QString)> ended;
    };

    Capture(GstElement* pipeline, Handlers handlers);
    ~Capture();

    bool start();
    // Asks the worker to end, keeping (finish runs) or dropping what is under
    // way, then waits for it away from the UI thread. Later calls wait for the
    // first one.
    QCoro::Task<> end(bool keep);
    bool ending() const { return finishRequested_ || dropRequested_; }
    gstmedia::UiRelay& relay() { return *relay_; }

private:
    void work();
    void notifyEnded(bool endOfInput, const QString& message);

    GstElement* pipeline_;
    GstElement* sink_ = nullptr;
    Handlers handlers_;
    std::shared_ptr<gstmedia::UiRelay> relay_;
    std::future<void> worker_;
    std::atomic<bool> finishRequested_ = false;
    std::atomic<bool> dropRequested_ = false;
    bool notified_ = false;
    std::optional<engine::Completion<>> ended_;
};

}  // namespace speech
