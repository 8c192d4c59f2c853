#pragma once

#include "engine/facilities/completion.h"
#include "engine/facilities/speech_recognizer.h"
#include "engine/platform_exception.h"

#include <optional>
#include <vector>

namespace testsupport {

// A recognizer driven by the test: it records what it was asked, answers as
// configured, and reports statuses, errors and words when the test says so.
class FakeSpeechRecognizer : public engine::SpeechRecognizer {
public:
    bool available = true;
    bool initializeFails = false;
    bool listenFails = false;
    // Whether a run is going on once listen() returns.
    bool listenStartsRun = true;
    // When set, listen() waits for it.
    std::optional<engine::Completion<>> listenGate;

    int initializeCalls = 0;
    int stopCalls = 0;
    int cancelCalls = 0;
    std::vector<engine::SpeechListenOptions> listens;
    bool listening = false;

    QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus) override {
        ++initializeCalls;
        if (initializeFails) throw engine::PlatformException("init", "broken");
        onError_ = std::move(onError);
        onStatus_ = std::move(onStatus);
        co_return available;
    }
    QCoro::Task<> listen(engine::SpeechListenOptions options, ResultCallback onResult) override {
        listens.push_back(options);
        if (listenGate) co_await *listenGate;
        if (listenFails) throw engine::PlatformException("listen", "no input");
        onResult_ = std::move(onResult);
        listening = listenStartsRun;
    }
    bool isListening() const override { return listening; }
    QCoro::Task<> stop() override {
        ++stopCalls;
        listening = false;
        co_return;
    }
    QCoro::Task<> cancel() override {
        ++cancelCalls;
        listening = false;
        co_return;
    }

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
    ErrorCallback onError_;
    StatusCallback onStatus_;
    ResultCallback onResult_;
};

}  // namespace testsupport
