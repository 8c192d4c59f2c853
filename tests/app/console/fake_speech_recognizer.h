#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/speech_recognizer.h"
#include "engine/platform_exception.h"

#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// A recognizer driven by the test: it records what it was asked, answers as
// configured, and reports statuses, errors and words when the test says so.
// It reports what the plug-in reports, in the same order: an error during
// initialise before answering false, "listening" once a run is up,
// "notListening" when a started run could not open its input, and "done"
// once stop() or cancel() has ended a run.
class FakeSpeechRecognizer : public engine::SpeechRecognizer {
public:
    bool available = true;
    bool initializeFails = false;
    bool listenFails = false;
    // Whether a run is going on once listen() returns.
    bool listenStartsRun = true;
    // When set, listen() waits for it.
    std::optional<engine::Completion<>> listenGate;
    // When set, initialize() waits for it, as loading the models takes a while.
    std::optional<engine::Completion<>> initializeGate;
    // Reported through the error callback before initialize() answers false.
    std::optional<engine::SpeechRecognitionError> initializeError;

    int initializeCalls = 0;
    int stopCalls = 0;
    int cancelCalls = 0;
    std::vector<engine::SpeechListenOptions> listens;
    bool listening = false;

    QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus) override {
        ++initializeCalls;
        onError_ = std::move(onError);
        onStatus_ = std::move(onStatus);
        if (initializeGate) co_await *initializeGate;
        if (initializeFails) throw engine::PlatformException("init", "broken");
        if (initializeError) {
            error(initializeError->errorMsg, initializeError->permanent);
            co_return false;
        }
        co_return available;
    }
    QCoro::Task<> listen(engine::SpeechListenOptions options, ResultCallback onResult) override {
        listens.push_back(options);
        if (listenGate) co_await *listenGate;
        if (listenFails) throw engine::PlatformException("listen", "no input");
        onResult_ = std::move(onResult);
        listening = listenStartsRun;
        reportStatus(listening ? kListening : kNotListening);
    }
    bool isListening() const override { return listening; }
    QCoro::Task<> stop() override {
        ++stopCalls;
        endRun();
        co_return;
    }
    QCoro::Task<> cancel() override {
        ++cancelCalls;
        endRun();
        co_return;
    }
    void useVoiceProfile(QString profileFolder) override { voiceProfile = profileFolder; }
    // The adaptation listened with from the next run on; empty for none.
    QString voiceProfile;

    // The recognizer ends its run by itself.
    void end(const QString& status = kDone) {
        listening = false;
        reportStatus(status);
    }
    void reportStatus(const QString& status) const {
        if (auto f = onStatus_) f(status);
    }
    void error(const QString& message, bool permanent = false) const {
        if (auto f = onError_) f({message, permanent});
    }
    void hear(const QString& words,
              engine::SpeechResultType type = engine::SpeechResultType::Partial,
              double audioSeconds = 0) const {
        if (auto f = onResult_) f({{{words, 0.9}}, type, audioSeconds});
    }
    void hearFinal(const QString& words) const { hear(words, engine::SpeechResultType::Final); }

private:
    void endRun() {
        if (!std::exchange(listening, false)) return;
        reportStatus(kDone);
    }

    ErrorCallback onError_;
    StatusCallback onStatus_;
    ResultCallback onResult_;
};

}  // namespace testsupport
