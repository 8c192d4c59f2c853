// Voice training on the real recognizer and Debian's sphinxtrain: takes cut
// at pauses, sentences checked against what was said, and an adaptation the
// recognizer then listens with.

#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"
#include "plugins/speech_pocketsphinx/gst_voice_trainer.h"
#include "plugins/speech_pocketsphinx/prompt_aligner.h"
#include "plugins/speech_pocketsphinx/take_cutter.h"
#include "plugins/speech_pocketsphinx/voice_adaptation.h"
#include "plugins/speech_pocketsphinx/wav_file.h"

#include "engine/platform_exception.h"
#include "tests/plugins/speech_clips.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

using namespace std::chrono_literals;

namespace {

// Seconds of loud noise (speech to the cutter) or of room hum between.
void append(std::vector<std::int16_t>& audio, double seconds, double level) {
    // One generator with a fixed seed is shared by every call, so the audio is the same on each
    // run and each call continues the sequence instead of restarting it.
    static std::mt19937 noise(7);
    // level is a share of full scale: 0.2 gives a standard deviation of about 6553 and 0.001 about
    // 33.
    std::normal_distribution<double> sample(0, level * 32767);
    // At 16000 samples a second, 1.5 seconds appends 24000 samples, each clamped to the 16-bit
    // range.
    for (int i = 0; i < int(seconds * 16000); ++i)
        audio.push_back(std::int16_t(std::clamp(sample(noise), -32767.0, 32767.0)));
}

speech::SpeechModel model() {
    return speech::SpeechModel::inFolders(SPEECH_STOCK_MODEL_DIR, SPEECH_MODEL_DIR);
}

// The training sentences as the studio has them, spoken by flite.
const QStringList kSentences{
    "turn with me to deuteronomy chapter eight verse three", "ecclesiastes twelve thirteen",
    "good morning church it is good to be together in the house of the lord",
    "lamentations three twenty three", "second thessalonians two fifteen",
    "let us open our hearts as we read from the scriptures this morning",
    "habakkuk three seventeen through nineteen", "zephaniah one fourteen",
    "malachi four two", "colossians two six", "philippians one six",
    "ephesians four thirty two", "galatians six nine", "first chronicles sixteen thirty four"};

// Adapting listens to every sentence twice, with and without the
// adaptation: a few sentences keep the tests quick.
constexpr int kAdaptedOn = 3;

class VoiceTrainerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        QDir().mkpath(clips());
        for (int i = 0; i < kSentences.size(); ++i) {
            // The index is padded to two digits, s00 to s13, the same form that clip(i) builds.
            const QString name = QStringLiteral("%1/s%2").arg(clips()).arg(i, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(testsupport::writeFliteClip(name + ".wav", {kSentences[i]}));
        }
    }
    static void TearDownTestSuite() { delete folder; }
    static QString clips() { return folder->filePath(QStringLiteral("clips")); }
    static QString clip(int i) {
        return QStringLiteral("%1/s%2.wav").arg(clips()).arg(i, 2, 10, QLatin1Char('0'));
    }
    static inline QTemporaryDir* folder = nullptr;
};

TEST(TakeCutter, CutsSpeechAtPausesAndDropsCoughs) {
    std::vector<std::int16_t> audio;
    append(audio, 1.0, 0.001);
    append(audio, 1.5, 0.2);   // a sentence
    append(audio, 1.0, 0.001);
    append(audio, 0.2, 0.2);   // too short to be a sentence
    append(audio, 1.0, 0.001);
    append(audio, 2.0, 0.2);   // a second sentence, the input ends in its pause
    append(audio, 0.9, 0.001);
    // The cutter is fed 1000 samples at a time, with a shorter last piece, and appends each
    // finished take to takes.
    speech::TakeCutter cutter;
    std::vector<std::vector<std::int16_t>> takes;
    // In the sizes a capture hands over.
    for (std::size_t at = 0; at < audio.size(); at += 1000)
        cutter.feed(std::span(audio).subspan(at, std::min<std::size_t>(1000, audio.size() - at)),
                    takes);
    // Of the three loud stretches only two become takes: the 0.2-second burst is dropped, and the
    // last sentence is still cut even though the input ends 0.9 s into its pause.
    ASSERT_EQ(takes.size(), 2u);
    // Each with the quiet just before it and the pause that ended it.
    EXPECT_NEAR(double(takes[0].size()) / 16000, 0.2 + 1.5 + 0.7, 0.05);
    EXPECT_NEAR(double(takes[1].size()) / 16000, 0.2 + 2.0 + 0.7, 0.05);
}

TEST_F(VoiceTrainerTest, EverySentenceReadRightAlignsAndNoOtherDoes) {
    // The aligner answers whether a clip says a given sentence.
    speech::PromptAligner aligner(model());
    for (int i = 0; i < kSentences.size(); ++i) {
        const auto samples = speech::readWav(clip(i).toStdString());
        ASSERT_FALSE(samples.empty());
        EXPECT_TRUE(aligner.says(samples, kSentences[i].toStdString())) << i;
        // Two others (never Colossians for Philippians: those sound too alike).
        EXPECT_FALSE(aligner.says(samples, kSentences[(i + 2) % kSentences.size()].toStdString()))
            << i;
        EXPECT_FALSE(aligner.says(samples, kSentences[(i + 5) % kSentences.size()].toStdString()))
            << i;
    }
    // A sentence holding a made-up word makes says() throw DecoderError instead of answering.
    EXPECT_THROW(aligner.says(speech::readWav(clip(1).toStdString()), "ecclesiastes zorblat"),
                 speech::DecoderError);
}

TEST(MixtureWeights, TheShippedModelsWeightsSumToOnePerMixture) {
    QTemporaryDir out;
    const std::string written = out.filePath(QStringLiteral("mixture_weights")).toStdString();
    // Reads the acoustic model's sendump and writes its mixture weights into the temporary folder.
    speech::writeMixtureWeights(model().acousticModel + "/sendump", written);
    QFile file(QString::fromStdString(written));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The data begins right after the 7-byte endhdr line and must sit on a 4-byte boundary for the
    // word and float reads below.
    const int header = int(bytes.indexOf("endhdr\n")) + 7;
    ASSERT_EQ(header % 4, 0);
    std::uint32_t dims[5];
    std::memcpy(dims, bytes.constData() + header, sizeof dims);
    EXPECT_EQ(dims[0], 0x11223344u);
    // Five 32-bit words follow the header, and the fifth must equal the product of the second,
    // third and fourth.
    EXPECT_EQ(dims[4], dims[1] * dims[2] * dims[3]);
    // 20 bytes for those five words plus 4 bytes for each float must make up the whole rest of the
    // file.
    ASSERT_EQ(bytes.size(), header + 20 + qsizetype(dims[4]) * 4);
    const auto* weights = reinterpret_cast<const float*>(bytes.constData() + header + 20);
    // Checks the first two mixtures and the last one, dims[1] * dims[2] - 1. Each must have its
    // dims[3] weights sum to one within 1e-4.
    for (std::uint32_t mixture : {0u, 1u, dims[1] * dims[2] - 1}) {
        double sum = 0;
        for (std::uint32_t c = 0; c < dims[3]; ++c) sum += weights[mixture * dims[3] + c];
        EXPECT_NEAR(sum, 1.0, 1e-4) << mixture;
    }
}

TEST_F(VoiceTrainerTest, AdaptationWritesAProfileWholeOrNotAtAll) {
    QTemporaryDir profiles;
    const std::string profile = profiles.filePath(QStringLiteral("user-1")).toStdString();
    std::vector<speech::TrainingClip> training;
    for (int i = 0; i < kAdaptedOn; ++i)
        training.push_back({clip(i).toStdString(), kSentences[i].toStdString()});
    const speech::VoiceAdaptation adaptation(model());

    // A run that is already cancelled before it starts must return nothing and create no profile
    // folder.
    std::atomic<bool> cancelled = true;
    EXPECT_FALSE(adaptation.run(training, profile, {}, cancelled));
    EXPECT_FALSE(std::filesystem::exists(profile));

    cancelled = false;
    std::vector<double> progress;
    const auto score =
        adaptation.run(training, profile, [&](double p) { progress.push_back(p); }, cancelled);
    ASSERT_TRUE(score);
    // Listening hears the voice's own sentences at least as well with it.
    EXPECT_TRUE(score->kept()) << score->misheardTrained << " > " << score->misheardUntrained;
    EXPECT_TRUE(std::filesystem::is_regular_file(profile + "/mllr_matrix"));
    // Progress reports never go backwards and end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Nothing of the work is left beside it.
    EXPECT_EQ(QDir(profiles.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"user-1"});

    // A training clip pointing at a file that is not audio makes run throw DecoderError, and the
    // matrix from the previous run must survive the failure.
    training.front().audioPath = profile + "/mllr_matrix";
    EXPECT_THROW(adaptation.run(training, profile, {}, cancelled), speech::DecoderError);
    EXPECT_TRUE(std::filesystem::is_regular_file(profile + "/mllr_matrix"));  // the old one stays
}

// A transform that turns every mean around, written where mllr_solve writes
// its own: one stream of the model's three after another.
void writeTurnedTransform(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // After the opening 1 and 3 come three blocks. Each holds 13, a 13-by-13 matrix with -1.0 on
    // the diagonal and 0.0 elsewhere, a row of thirteen 0.0 and a row of thirteen 1.0.
    QByteArray text = "1\n3\n";
    for (int stream = 0; stream < 3; ++stream) {
        text += "13\n";
        for (int row = 0; row < 13; ++row) {
            for (int column = 0; column < 13; ++column) text += row == column ? "-1.0 " : "0.0 ";
            text += '\n';
        }
        text += QByteArray("0.0 ").repeated(13) + '\n' + QByteArray("1.0 ").repeated(13) + '\n';
    }
    file.write(text);
}

TEST_F(VoiceTrainerTest, AnAdaptationThatListensWorseIsNotKept) {
    // sphinxtrain as installed, but its solver writes the turned transform.
    QTemporaryDir tools;
    const QString turned = tools.filePath(QStringLiteral("turned"));
    writeTurnedTransform(turned);
    // The installed bw is linked into the folder and a shell script named mllr_solve is placed
    // beside it, so the adaptation runs the real tools except for the solver.
    ASSERT_TRUE(QFile::link(QString::fromStdString(speech::TrainingTools{}.sphinxtrain + "/bw"),
                            tools.filePath(QStringLiteral("bw"))));
    QFile solver(tools.filePath(QStringLiteral("mllr_solve")));
    ASSERT_TRUE(solver.open(QIODevice::WriteOnly));
    // The script walks its arguments, and wherever one is -outmllrfn it copies the turned
    // transform to the path that follows.
    solver.write("#!/bin/sh\nwhile [ $# -gt 1 ]; do\n  [ \"$1\" = -outmllrfn ] && cp '" +
                 turned.toUtf8() + "' \"$2\"\n  shift\ndone\n");
    solver.close();
    // Owner-only read, write and execute, so the trainer can start the script.
    solver.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    speech::TrainingTools turning;
    turning.sphinxtrain = tools.path().toStdString();

    // The earlier training stays as it was.
    QTemporaryDir profiles;
    const QString profile = profiles.filePath(QStringLiteral("user-1"));
    // An existing profile with a known matrix, to check that a rejected adaptation leaves it
    // alone.
    QDir().mkpath(profile);
    QFile earlier(profile + QStringLiteral("/mllr_matrix"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("the earlier training");
    earlier.close();

    // Two short ones: the turned model makes hearing slow.
    std::vector<speech::TrainingClip> training;
    for (int i : {1, 3}) training.push_back({clip(i).toStdString(), kSentences[i].toStdString()});
    const std::atomic<bool> cancelled = false;
    const auto score = speech::VoiceAdaptation(model(), turning)
                           .run(training, profile.toStdString(), {}, cancelled);
    // run still returns a score. With more words misheard using the adaptation than without, the
    // score is not kept, the earlier matrix is untouched and no working files are left in
    // profiles.
    ASSERT_TRUE(score);
    EXPECT_FALSE(score->kept());
    EXPECT_GT(score->misheardTrained, score->misheardUntrained);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "the earlier training");
    EXPECT_EQ(QDir(profiles.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"user-1"});
}

// From the microphone's takes to a recognizer that listens with the voice.
TEST_F(VoiceTrainerTest, TakesCheckedAdaptedAndListenedWith) {
    QTemporaryDir work;
    const QString reading = work.filePath(QStringLiteral("reading.wav"));
    QStringList spoken;
    for (int i = 0; i < 3; ++i) spoken << kSentences[i];
    ASSERT_TRUE(testsupport::writeFliteClip(reading, spoken));
    speech::RecognizerConfig config;
    config.model = model();
    config.sourceFile = reading;
    // The trainer takes the three-sentence file as its input in place of a microphone.
    auto trainer = std::make_shared<speech::GstVoiceTrainer>(config);
    QStringList takes;
    // Each finished take's path is collected. The three sentences, joined with pauses, should come
    // out as three takes.
    testsupport::await(trainer->startTakes({}, work.filePath(QStringLiteral("takes")),
                                           [&](QString path, double) { takes << path; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return takes.size() == 3; }, 60s));
    testsupport::await(trainer->stopTakes());
    for (int i = 0; i < 3; ++i) {
        // Each take must match its own sentence and not the next of the three.
        EXPECT_TRUE(testsupport::await(trainer->saysWords(takes[i], kSentences[i]), 60s)) << i;
        EXPECT_FALSE(testsupport::await(trainer->saysWords(takes[i], kSentences[(i + 1) % 3]), 60s));
    }

    QList<engine::VoiceClip> clips;
    for (int i = 0; i < kAdaptedOn; ++i) clips.append({clip(i), kSentences[i]});
    const QString profile = work.filePath(QStringLiteral("voice"));
    double last = 0;
    // Adapting on the first kAdaptedOn clips must finish within 120 s, with final progress of
    // exactly 1.0.
    EXPECT_TRUE(testsupport::await(trainer->adapt(clips, profile, [&](double p) { last = p; }),
                                   120s));
    EXPECT_DOUBLE_EQ(last, 1.0);

    auto recognizer = std::make_shared<speech::GstSpeechRecognizer>(config);
    ASSERT_TRUE(testsupport::await(recognizer->initialize({}, {}), 90s));
    // The recognizer with the same config reads reading.wav again, this time listening with the
    // new profile.
    recognizer->useVoiceProfile(profile);
    QStringList heard;
    testsupport::await(recognizer->listen({}, [&](const engine::SpeechRecognitionResult& r) {
        if (r.type == engine::SpeechResultType::Final)
            heard << r.alternates.front().recognizedWords;
    }), 90s);
    // Listening to a file ends by itself. The test waits for that end and then needs at least one
    // final result.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recognizer->isListening(); }, 90s));
    EXPECT_FALSE(heard.isEmpty());

    // A profile folder holding nothing the recognizer can use is refused.
    QDir().mkpath(work.filePath(QStringLiteral("empty")));
    // useVoiceProfile takes the empty folder without throwing, but the next listen throws
    // PlatformException.
    recognizer->useVoiceProfile(work.filePath(QStringLiteral("empty")));
    EXPECT_THROW(testsupport::await(recognizer->listen({}, {})), engine::PlatformException);
}

TEST_F(VoiceTrainerTest, CancelEndsTheAdaptation) {
    speech::RecognizerConfig config;
    config.model = model();
    auto trainer = std::make_shared<speech::GstVoiceTrainer>(config);
    QList<engine::VoiceClip> clips;
    // All fourteen clips make the adaptation long enough for a cancel to arrive partway through.
    for (int i = 0; i < kSentences.size(); ++i) clips.append({clip(i), kSentences[i]});
    QTemporaryDir work;
    const QString profile = work.filePath(QStringLiteral("voice"));
    bool cancelled = false;
    // The first progress report past 0.1 cancels the trainer, and the flag keeps later reports
    // from cancelling again.
    auto adapting = trainer->adapt(clips, profile, [&](double p) {
        if (p > 0.1 && !cancelled) {
            cancelled = true;
            trainer->cancel();
        }
    });
    // A cancelled adaptation must fail with PlatformException code cancelled and leave no profile
    // folder behind.
    try {
        testsupport::await(std::move(adapting), 120s);
        FAIL() << "not cancelled";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code(), "cancelled");
    }
    EXPECT_FALSE(QFileInfo::exists(profile));
}

}  // namespace
