// Listens to a recording the way the scripture panel listens to the room:
// the same capture processing, recognizer and offer rules, on a clock that
// follows the recording rather than the wall, so it runs as fast as the
// decoder. Prints one JSON line per reference the panel would offer.
//
//   veltrane_listen FILE                   a sound file (WAV or anything GStreamer reads)
//   veltrane_listen -                      raw 16-bit mono PCM at 16 kHz on standard input
//   veltrane_listen --voice PROFILE FILE   the same, with a voice training
//   veltrane_listen --train PROFILE CLIPS  trains a voice as "Train my voice" does, from
//                                          CLIPS/NAME.wav (16 kHz mono) and CLIPS/NAME.txt
//                                          (its words); one JSON line per clip, then the result
//   veltrane_listen --prompts              the studio's training sentences, one a line
//
// What it heard goes to standard error, a line an utterance ("heard 12.3: the
// words", seconds into the recording), to tell why a reference was missed.
//
// Exit status: 0 when the recording was read to its end (or the voice trained),
// 1 when it could not be read or the recognizer could not run, 2 on a bad
// command line.

#include "app/console/manual_clock.h"
#include "app/console/scripture_listening.h"
#include "app/console/voice_training_prompts.h"
#include "engine/facilities/completion.h"
#include "engine/platform_exception.h"
#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"
#include "plugins/speech_pocketsphinx/gst_voice_trainer.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

using namespace std::chrono;

constexpr const char* kUsage =
    "usage: veltrane_listen [--voice PROFILE] FILE | - | --train PROFILE CLIPS | --prompts";
constexpr const char* kStandardInput =
    "fdsrc fd=0 ! rawaudioparse use-sink-caps=false format=pcm pcm-format=s16le sample-rate=16000 "
    "num-channels=1";

// Stands between the recognizer and the listening session: moves the clock to
// each result's place in the recording before the session sees it, and ends
// the tool when the recording ends instead of letting the session restart.
class RecordingRecognizer : public engine::SpeechRecognizer {
public:
    RecordingRecognizer(std::shared_ptr<engine::SpeechRecognizer> inner, ManualClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}

    // Resolves when the recording ends: with the error that ended it early,
    // or an empty text.
    engine::Completion<QString> finished;

    QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus) override {
        auto errors = [this, onError](const engine::SpeechRecognitionError& error) {
            lastError_ = error.errorMsg;
            if (onError) onError(error);
        };
        auto statuses = [this, onStatus](const QString& status) {
            if (status == kDone || status == kNotListening) {
                finished.resolve(lastError_);
                return;
            }
            if (onStatus) onStatus(status);
        };
        const bool available = co_await inner_->initialize(errors, statuses);
        if (!available) finished.resolve(lastError_);
        co_return available;
    }
    QCoro::Task<> listen(engine::SpeechListenOptions options, ResultCallback onResult) override {
        auto timed = [this, onResult](const engine::SpeechRecognitionResult& result) {
            clock_.advanceTo(milliseconds(llround(result.audioSeconds * 1000)));
            if (result.type == engine::SpeechResultType::Final && !result.alternates.empty())
                std::cerr << "heard " << result.audioSeconds << ": "
                          << result.alternates.front().recognizedWords.toStdString() << std::endl;
            if (onResult) onResult(result);
        };
        try {
            co_await inner_->listen(std::move(options), timed);
        } catch (const std::exception& failure) {
            finished.resolve(QString::fromUtf8(failure.what()));
        }
    }
    bool isListening() const override { return inner_->isListening(); }
    QCoro::Task<> stop() override { return inner_->stop(); }
    QCoro::Task<> cancel() override { return inner_->cancel(); }
    void useVoiceProfile(QString profileFolder) override {
        inner_->useVoiceProfile(std::move(profileFolder));
    }

private:
    std::shared_ptr<engine::SpeechRecognizer> inner_;
    ManualClock& clock_;
    QString lastError_;
};

QCoro::Task<int> listenTo(const QString& input, const QString& profile) {
    speech::RecognizerConfig config;
    if (input == QLatin1String("-"))
        config.sourcePipeline = QString::fromLatin1(kStandardInput);
    else
        config.sourceFile = input;
    ManualClock clock;
    auto recognizer = std::make_shared<RecordingRecognizer>(
        std::make_shared<speech::GstSpeechRecognizer>(config), clock);
    recognizer->useVoiceProfile(profile);

    std::optional<QString> live;
    ScriptureListening* session = nullptr;
    ScriptureListening listening(recognizer, clock,
                                 {.status = [] { return QString(); },
                                  .setStatus = [](const QString&) {},
                                  .liveRef = [&] { return live; },
                                  .showHeard =
                                      [&](const QString& ref) {
                                          // The service takes every reference here.
                                          live = ref;
                                          session->shown();
                                      },
                                  .stopMixerListening = [] {},
                                  .inputDeviceId = [] { return QString(); }});
    session = &listening;
    QObject::connect(
        &listening, &ScriptureListening::offered, [&](const QString& ref, double atSeconds) {
            const nlohmann::ordered_json line{{"ref", ref.toStdString()},
                                              {"atSeconds", std::round(atSeconds * 100) / 100},
                                              {"transcript", listening.transcript().toStdString()}};
            std::cout << line.dump() << std::endl;
        });

    co_await listening.toggleListen();
    const QString failure = co_await recognizer->finished;
    // Offers still running show, as they would in the studio.
    clock.advance(ScriptureListening::kOfferDelay);
    listening.dispose();
    if (!failure.isEmpty()) {
        std::cerr << "Cannot listen to " << input.toStdString() << ": " << failure.toStdString()
                  << '\n';
        co_return 1;
    }
    co_return 0;
}

// Trains as the studio does: each clip is checked against its words first,
// and one that does not say them is left out.
QCoro::Task<int> train(const QString& profile, const QString& clipsFolder) {
    auto trainer = std::make_shared<speech::GstVoiceTrainer>(speech::RecognizerConfig{});
    QList<engine::VoiceClip> clips;
    const QDir folder(clipsFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
        QFile text(folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".txt")));
        if (!text.open(QIODevice::ReadOnly)) continue;
        const QString words = promptWords(QString::fromUtf8(text.readAll()));
        const QString audio = folder.filePath(name);
        bool says = false;
        try {
            says = co_await trainer->saysWords(audio, words);
        } catch (const engine::PlatformException& e) {
            std::cerr << name.toStdString() << ": " << e.message().value_or("") << '\n';
        }
        std::cout << nlohmann::ordered_json{{"clip", name.toStdString()}, {"says", says}}.dump()
                  << std::endl;
        if (says) clips.append({audio, words});
    }
    bool kept = false;
    try {
        kept = co_await trainer->adapt(clips, profile, [](double fraction) {
            std::cerr << "\rtraining " << int(fraction * 100) << " %" << std::flush;
        });
    } catch (const engine::PlatformException& e) {
        std::cerr << "\nCannot train: " << e.message().value_or(e.code()) << '\n';
        co_return 1;
    }
    std::cerr << '\n';
    std::cout << nlohmann::ordered_json{{"profile", profile.toStdString()},
                                        {"clips", clips.size()},
                                        {"kept", kept}}
                     .dump()
              << std::endl;
    co_return 0;
}

QCoro::Task<> runTool(QStringList args, int* status) {
    if (args[0] == QLatin1String("--train"))
        *status = co_await train(args[1], args[2]);
    else if (args[0] == QLatin1String("--voice"))
        *status = co_await listenTo(args[2], args[1]);
    else
        *status = co_await listenTo(args[0], QString());
    QCoreApplication::exit(*status);
}

bool readable(const QString& input) {
    if (input == QLatin1String("-") || (QFileInfo(input).isFile() && QFileInfo(input).isReadable()))
        return true;
    std::cerr << "Cannot read " << input.toStdString() << ": no readable file there.\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool prompts = args.size() == 1 && args[0] == QLatin1String("--prompts");
    const bool training = args.size() == 3 && args[0] == QLatin1String("--train");
    const bool voiced = args.size() == 3 && args[0] == QLatin1String("--voice");
    const bool plain = args.size() == 1 && (!args[0].startsWith(QLatin1Char('-')) ||
                                            args[0] == QLatin1String("-"));
    if (!prompts && !training && !voiced && !plain) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    if (prompts) {
        for (const QString& prompt : voiceTrainingPrompts()) std::cout << prompt.toStdString() << '\n';
        return 0;
    }
    if (training && !QFileInfo(args[2]).isDir()) {
        std::cerr << "Cannot read " << args[2].toStdString() << ": no folder there.\n";
        return 1;
    }
    if ((plain && !readable(args[0])) || (voiced && !readable(args[2]))) return 1;
    int status = 1;
    QTimer::singleShot(0, [&] { runTool(args, &status); });
    app.exec();
    return status;
}
