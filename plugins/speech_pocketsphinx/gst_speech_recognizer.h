#pragma once

#include "engine/facilities/speech_recognizer.h"
#include "plugins/speech_pocketsphinx/listening_decoder.h"
#include "plugins/speech_pocketsphinx/speech_input.h"

#include <memory>

namespace speech {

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
    void useVoiceProfile(QString profileFolder) override;

    class Run;

private:
    // Makes the decoder with the chosen adaptation, off the UI thread; raises
    // DecoderError.
    QCoro::Task<> loadDecoder();
    QCoro::Task<> endRun(bool keepWords);
    void runEnded(std::shared_ptr<Run> run, const QString& status);
    void reportError(const QString& message, bool permanent);

    RecognizerConfig config_;
    std::shared_ptr<ListeningDecoder> decoder_;
    // The adaptation the decoder was made with, and the one to use.
    QString decoderProfile_;
    QString profile_;
    std::shared_ptr<Run> run_;
    // A run that ended by itself and is still winding down.
    std::shared_ptr<Run> retiring_;
    ErrorCallback onError_;
    StatusCallback onStatus_;
};

}  // namespace speech
