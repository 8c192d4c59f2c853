#pragma once

#include "engine/facilities/speech_recognizer.h"
#include "plugins/gst_common/media_config.h"
#include "plugins/speech_pocketsphinx/listening_decoder.h"

#include <gst/gst.h>

#include <memory>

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

// PocketSphinx listening through GStreamer: capture and decoding run on a
// worker thread of each run; results, statuses and errors reach the UI thread.
class GstSpeechRecognizer : public engine::SpeechRecognizer,
                            public std::enable_shared_from_this<GstSpeechRecognizer> {
public:
    explicit GstSpeechRecognizer(RecognizerConfig config);
    ~GstSpeechRecognizer() override;

    QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus) override;
    QCoro::Task<> listen(engine::SpeechListenOptions options, ResultCallback onResult) override;
    bool isListening() const override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;

    class Run;

private:
    QCoro::Task<GstElement*> createSource(const engine::SpeechListenOptions& options);
    QCoro::Task<> endRun(bool keepWords);
    void runEnded(std::shared_ptr<Run> run, const QString& status);
    void reportError(const QString& message, bool permanent);

    RecognizerConfig config_;
    std::shared_ptr<ListeningDecoder> decoder_;
    std::shared_ptr<Run> run_;
    // A run that ended by itself and is still winding down.
    std::shared_ptr<Run> retiring_;
    ErrorCallback onError_;
    StatusCallback onStatus_;
};

}  // namespace speech
