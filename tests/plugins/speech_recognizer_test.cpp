/*
 * Drives the pocketsphinx recognizer end to end on generated speech. Clips are written once per
 * suite and decoded either straight from file or at live pace, and the words heard are checked
 * with the spoken-reference parser. make() initializes a recognizer whose error and status
 * callbacks record into heard, and listen() adds a result callback into the same record, so each
 * test reads one ordered trace. Further tests cover the domain grammar on its own, stopping versus
 * cancelling mid-run, a missing model and an unreadable input.
 */
#include "plugins/speech_pocketsphinx/gst_speech_recognizer.h"
#include "plugins/speech_pocketsphinx/reference_grammar.h"
#include "plugins/speech_pocketsphinx/sphinx_decoder.h"

#include "app/scripture/spoken.h"
#include "engine/platform_exception.h"
#include "tests/plugins/speech_clips.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace std::chrono_literals;
using engine::SpeechResultType;

// Loading the models takes seconds, more on a busy machine.
constexpr auto kModelLoadLimit = 90s;

namespace {

// Everything a recognizer reported, in order.
struct Heard {
    std::vector<engine::SpeechRecognitionResult> results;
    QStringList statuses;
    std::vector<engine::SpeechRecognitionError> errors;
    // Stays true only while every callback has run on the application's main thread. Each callback
    // calls note() first to fold this check in.
    bool allOnUiThread = true;

    void note() { allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread(); }
    // Total callbacks of every kind. Tests compare it before and after a wait to prove that
    // nothing more arrives once a run has ended.
    int count() const { return int(results.size() + statuses.size() + errors.size()); }
    // Joins, in order, the first alternate of each Final result and skips partials. An empty
    // string means no final words have arrived yet.
    QString finalWords() const {
        QStringList words;
        for (const auto& result : results)
            if (result.type == SpeechResultType::Final)
                words << result.alternates.front().recognizedWords;
        return words.join(QLatin1Char(' '));
    }
    bool hasPartial() const {
        return std::any_of(results.begin(), results.end(),
                           [](const auto& r) { return r.type == SpeechResultType::Partial; });
    }
};

class SpeechRecognizerTest : public ::testing::Test {
protected:
    // Both clips go into one temporary folder shared by the suite. reference.wav follows the lead
    // sentence with a spoken reference, and plain.wav follows the same lead with ordinary speech.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        ASSERT_TRUE(testsupport::writeSpokenClip(
            path("reference.wav"), {"Good morning everyone and welcome to our service today.",
                                    "Turn with me to John chapter three verse sixteen."}));
        ASSERT_TRUE(testsupport::writeSpokenClip(
            path("plain.wav"), {"Good morning everyone and welcome to our service today.",
                                "We are so glad that you are here with us this morning."}));
    }
    // Deleting the QTemporaryDir removes the folder together with every clip written into it.
    static void TearDownTestSuite() { delete folder; }
    static QString path(const char* name) { return folder->filePath(QString::fromLatin1(name)); }

    // Blocks until initialize resolves or kModelLoadLimit passes, and keeps the outcome in
    // available. Errors and statuses reported during and after initialization are recorded in
    // heard.
    std::shared_ptr<speech::GstSpeechRecognizer> make(speech::RecognizerConfig config) {
        auto recognizer = std::make_shared<speech::GstSpeechRecognizer>(std::move(config));
        available = testsupport::await(recognizer->initialize(
                                           [this](const engine::SpeechRecognitionError& e) {
                                               heard.note();
                                               heard.errors.push_back(e);
                                           },
                                           [this](const QString& status) {
                                               heard.note();
                                               heard.statuses << status;
                                           }),
                                       kModelLoadLimit);
        return recognizer;
    }
    static speech::RecognizerConfig config() {
        speech::RecognizerConfig config;
        // Model files come from the two folders given to the build as macros: the stock one and
        // the domain one.
        config.model = speech::SpeechModel::inFolders(SPEECH_STOCK_MODEL_DIR, SPEECH_MODEL_DIR);
        return config;
    }
    static speech::RecognizerConfig fromFile(const QString& file) {
        auto c = config();
        c.sourceFile = file;
        return c;
    }
    // The reference clip at the pace of a live microphone.
    static speech::RecognizerConfig live() {
        auto c = config();
        // identity sync=true holds each buffer until its timestamp, so the clip flows in real time
        // and a stop or cancel can arrive while words are still being decoded.
        c.sourcePipeline = QStringLiteral("filesrc location=%1 ! wavparse ! identity sync=true")
                               .arg(path("reference.wav"));
        return c;
    }
    void listen(engine::SpeechRecognizer& recognizer) {
        testsupport::await(
            recognizer.listen({}, [this](const engine::SpeechRecognitionResult& result) {
                heard.note();
                heard.results.push_back(result);
            }));
    }
    // Polls until the status has been reported at least once, giving up after limit.
    bool waitForStatus(const QString& status, std::chrono::milliseconds limit = 90s) {
        return testsupport::waitUntil([&] { return heard.statuses.contains(status); }, limit);
    }

    // Created in SetUpTestSuite and freed in TearDownTestSuite, so every test of the suite sees
    // the same clips.
    static inline QTemporaryDir* folder = nullptr;
    Heard heard;
    // Set by make() from the result of initialize.
    bool available = false;
};

TEST_F(SpeechRecognizerTest, ReferenceClipGivesTheReference) {
    auto recognizer = make(fromFile(path("reference.wav")));
    ASSERT_TRUE(available);
    listen(*recognizer);
    EXPECT_TRUE(recognizer->isListening());
    ASSERT_TRUE(waitForStatus(QStringLiteral("done")));
    // The exact status sequence for a file: one listening when the run begins and one done when
    // the file runs out, with nothing between them.
    EXPECT_EQ(heard.statuses, (QStringList{QStringLiteral("listening"), QStringLiteral("done")}));
    EXPECT_FALSE(recognizer->isListening());
    EXPECT_TRUE(heard.errors.empty());
    // The decoder must report partial hypotheses as well as final results.
    EXPECT_TRUE(heard.hasPartial());
    EXPECT_TRUE(heard.allOnUiThread);
    EXPECT_EQ(scripture::parseSpokenReference(heard.finalWords()), QStringLiteral("John 3:16"))
        << heard.finalWords().toStdString();
    // Where the words end lies within the clip.
    EXPECT_GT(heard.results.back().audioSeconds, 4.0);
    EXPECT_LT(heard.results.back().audioSeconds, 12.0);
}

TEST_F(SpeechRecognizerTest, ReferenceFreeClipGivesNone) {
    auto recognizer = make(fromFile(path("plain.wav")));
    listen(*recognizer);
    ASSERT_TRUE(waitForStatus(QStringLiteral("done")));
    // plain.wav still yields words, so the check that follows, that no single result parses as a
    // reference, is not passing merely because nothing was heard.
    EXPECT_FALSE(heard.finalWords().isEmpty());
    for (const auto& result : heard.results) {
        const QString words = result.alternates.front().recognizedWords;
        EXPECT_FALSE(scripture::parseSpokenReference(words)) << words.toStdString();
    }
}

// Each of the listening decoder's devices, on a clip it alone makes heard:
// without it the reference is lost.
TEST_F(SpeechRecognizerTest, EachListeningDeviceMendsAReferenceOtherwiseLost) {
    // without switches off one device in the tuning, so the same clip can be decoded once lacking
    // it and once with it.
    struct Case {
        const char* name;
        const char* voice;  // espeak-ng's
        const char* sentence;
        std::string reference;
        std::function<void(speech::DecoderTuning&)> without;
    };
    const Case cases[] = {
        // The general model hears "kill la see him three twenty three"; the
        // domain decoder hears the book, and its words sound close enough.
        {"domain decoder", "en-us", "Colossians three twenty three.", "Colossians 3:23",
         [](speech::DecoderTuning& t) { t.domainAgreement.reset(); }},
        // A formant voice leaves the bands between its harmonics empty.
        {"noise under the voice", "en-us+m3", "Romans eight twenty eight.", "Romans 8:28",
         [](speech::DecoderTuning& t) {
             // This case strips the added noise through these two settings. Their units belong to
             // DecoderTuning.
             t.noiseFloor = 3;
             t.noiseShare = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = path(c.name) + QStringLiteral(".wav");
        const QStringList sentences{
            QStringLiteral("Good morning everyone and welcome to our service today."),
            QString::fromLatin1(c.sentence)};
        ASSERT_TRUE(testsupport::writeSpokenClip(clip, sentences, QString::fromLatin1(c.voice)));
        // Resets heard so each decoding starts from an empty record. It returns the parsed
        // reference, or the raw final words when none parses, so a failed expectation shows what
        // was actually heard.
        auto referenceHeard = [&](speech::RecognizerConfig config) {
            heard = {};
            auto recognizer = make(std::move(config));
            listen(*recognizer);
            EXPECT_TRUE(waitForStatus(QStringLiteral("done")));
            return scripture::parseSpokenReference(heard.finalWords())
                .value_or(heard.finalWords())
                .toStdString();
        };
        auto lacking = fromFile(clip);
        c.without(lacking.tuning);
        // The tuning lacking the device must miss the reference and the default tuning must find
        // it, which shows that this device alone recovers it on this clip.
        EXPECT_NE(referenceHeard(lacking), c.reference);
        EXPECT_EQ(referenceHeard(fromFile(clip)), c.reference);
    }
}

// What the domain decoder may put in place of the general decoder's words.
TEST(ReferenceGrammarTest, AcceptsOneSpokenReferenceAlone) {
    // Built straight from the domain grammar file, with no recognizer, so accepts() can be checked
    // on plain word strings.
    const speech::ReferenceGrammar grammar(
        speech::SpeechModel::inFolders(SPEECH_STOCK_MODEL_DIR, SPEECH_MODEL_DIR).domainGrammar);
    const std::pair<const char*, bool> cases[] = {
        {"turn with me to john chapter three verse sixteen", true},
        {"romans eight twenty eight", true},
        {"psalm one nineteen", true},
        {"psalm one oh five verse one hundred", true},
        {"numbers six twenty four through twenty six", true},
        {"first corinthians chapter thirteen and verse four please stand", true},
        {"matthew chapter five verses three to twelve", true},
        // Lead-ins come with their short words dropped or swapped.
        {"our text today song of songs eight six", true},
        {"john chapter three", true},
        // Steps from the verse shown.
        {"next verse", true},
        {"and the previous chapter", true},
        {"look at verse seventeen", true},
        {"verses four through seven", true},
        // Pieces of ordinary speech chained onto references.
        {"twenty four our says hosea four three one", false},
        {"ruth two reading from job four four to eleven", false},
        {"john three sixteen and the love of god", false},
        {"maybe you're waiting for a job or four to eleven", false},
        {"the next verse tells us", false},
        // No book, or no number.
        {"chapter three verse sixteen", false},
        {"turn with me to john", false},
        {"", false},
    };
    // Each string is judged as a whole. A reference with ordinary speech chained onto it is
    // rejected, and so are a string without a book, one without a number, and the empty string.
    for (const auto& [words, accepted] : cases) EXPECT_EQ(grammar.accepts(words), accepted) << words;
    // A grammar file that does not exist makes the constructor throw DecoderError.
    EXPECT_THROW(speech::ReferenceGrammar("/nonexistent/speech/domain.gram"), speech::DecoderError);
}

TEST_F(SpeechRecognizerTest, StopDeliversTheWordsUnderWayAndEndsTheRun) {
    auto recognizer = make(live());
    listen(*recognizer);
    // Waiting for a partial result makes sure the stop lands mid-utterance, with words still under
    // way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard.hasPartial(); }, 30s));
    testsupport::await(recognizer->stop());
    EXPECT_FALSE(recognizer->isListening());
    // Stop hands over the words under way as one last Final result and then reports done.
    EXPECT_EQ(heard.results.back().type, SpeechResultType::Final);
    EXPECT_EQ(heard.statuses.back(), QStringLiteral("done"));
    const int reported = heard.count();
    // A predicate that never holds simply waits 300 ms, which gives any late callback time to
    // arrive and change the count.
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(heard.count(), reported);

    // The recognizer serves the next run.
    listen(*recognizer);
    EXPECT_TRUE(recognizer->isListening());
    // A new run reports listening again. The cancel ends it so the test leaves no run going.
    EXPECT_EQ(heard.statuses.back(), QStringLiteral("listening"));
    testsupport::await(recognizer->cancel());
}

TEST_F(SpeechRecognizerTest, CancelDropsTheWordsUnderWay) {
    auto recognizer = make(live());
    listen(*recognizer);
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard.hasPartial(); }, 30s));
    // The finals delivered before the cancel. Cancel must add none of its own, unlike stop.
    const auto finals = heard.finalWords();
    testsupport::await(recognizer->cancel());
    EXPECT_FALSE(recognizer->isListening());
    EXPECT_EQ(heard.statuses.back(), QStringLiteral("done"));
    const int reported = heard.count();
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(heard.count(), reported);
    EXPECT_EQ(heard.finalWords(), finals);
}

TEST_F(SpeechRecognizerTest, MissingModelIsAPermanentErrorWithASentence) {
    auto c = config();
    // The stock folder stays valid and only the domain folder points nowhere, so the error names
    // the domain language model file.
    c.model = speech::SpeechModel::inFolders(SPEECH_STOCK_MODEL_DIR, "/nonexistent/speech");
    auto recognizer = make(c);
    // A failed initialization shows up both as available being false and as exactly one error
    // marked permanent.
    EXPECT_FALSE(available);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_TRUE(heard.errors[0].permanent);
    EXPECT_EQ(heard.errors[0].errorMsg,
              QStringLiteral(
                  "The speech model is missing: /nonexistent/speech/domain.lm was not found."));
    // A recognizer whose initialization failed refuses to listen and throws PlatformException.
    EXPECT_THROW(listen(*recognizer), engine::PlatformException);
}

TEST_F(SpeechRecognizerTest, UnreadableInputEndsTheRunWithAnAudioError) {
    QFile garbage(path("garbage.wav"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Text under a .wav name, so the run starts and then fails while reading the audio.
    garbage.write("not a sound file at all");
    garbage.close();
    auto recognizer = make(fromFile(garbage.fileName()));
    listen(*recognizer);
    // An unreadable file ends the run with notListening instead of done, after a single audio
    // error that is not permanent.
    ASSERT_TRUE(waitForStatus(QStringLiteral("notListening"), 20s));
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_TRUE(heard.errors[0].errorMsg.startsWith(QStringLiteral("audio_error: ")));
    EXPECT_FALSE(heard.errors[0].permanent);
    EXPECT_FALSE(recognizer->isListening());
}

}  // namespace
