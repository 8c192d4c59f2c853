/*
 * Tests the voice training flow with a fake recognizer and a fake trainer. The fixture builds the
 * state with a profile path inside a temporary directory and an input device name. `read` stands
 * in for one spoken take and waits until the asynchronous check leaves `Checking`. A run goes from
 * `Reading` through each prompt to `Adapting` and then to `Done` or `Failed`. The trainer's
 * `adaptGate` holds adaptation open so the tests can act during it. Rebuilding the state with
 * `make` over the same directory shows what persists between boards.
 */
#include "app/console/voice_training_prompts.h"
#include "app/console/voice_training_state.h"
#include "tests/app/console/fake_speech_recognizer.h"
#include "tests/app/console/fake_voice_trainer.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using Phase = VoiceTrainingState::Phase;
using testsupport::await;
using testsupport::waitUntil;

namespace {

class VoiceTraining : public ::testing::Test {
protected:
    VoiceTraining() { make(); }
    // Rebuilds the state over the same fakes and directory; the lambda's device name is what the
    // trainer later reports as `takesInput`.
    void make() {
        training = std::make_unique<VoiceTrainingState>(
            SpeechPlatform(recognizer, trainer, profile()), [] { return QStringLiteral("mic-2"); });
    }
    QString profile() const { return data.path() + QStringLiteral("/voice/user-7"); }
    // Reads the current sentence: a take that says it, or one that does not.
    void read(bool right = true) {
        // Numbered names let the fake trainer mark single takes as wrong.
        const QString name = QStringLiteral("take-%1.wav").arg(++takes);
        if (!right) trainer->wrong.insert(name);
        trainer->take(name);
        // The check runs asynchronously, so the helper waits; an `ASSERT` failure here only
        // returns from the helper.
        ASSERT_TRUE(waitUntil([&] { return training->phase() != Phase::Checking; }));
    }
    void readAll() {
        await(training->start());
        for (int i = 0; i < training->promptCount(); ++i) read();
    }

    QTemporaryDir data;
    std::shared_ptr<testsupport::FakeSpeechRecognizer> recognizer =
        std::make_shared<testsupport::FakeSpeechRecognizer>();
    std::shared_ptr<testsupport::FakeVoiceTrainer> trainer =
        std::make_shared<testsupport::FakeVoiceTrainer>();
    std::unique_ptr<VoiceTrainingState> training;
    int takes = 0;
};

TEST_F(VoiceTraining, EverySentenceReadThenTheVoiceIsAdaptedAndUsed) {
    ASSERT_TRUE(training->available());
    EXPECT_FALSE(training->trained());
    EXPECT_EQ(recognizer->voiceProfile, QString());
    await(training->start());
    EXPECT_EQ(training->phase(), Phase::Reading);
    EXPECT_EQ(trainer->takesInput, "mic-2");
    EXPECT_EQ(training->prompt(), voiceTrainingPrompts().first());
    read();
    EXPECT_EQ(training->promptIndex(), 1);
    EXPECT_EQ(training->status(), "Read this aloud, then pause.");

    // The gate holds adaptation open, so the `Adapting` phase can be checked before it finishes.
    trainer->adaptGate.emplace();
    for (int i = 1; i < training->promptCount(); ++i) read();
    ASSERT_EQ(training->phase(), Phase::Adapting);
    EXPECT_FALSE(trainer->listening);  // no more takes while it adapts
    EXPECT_DOUBLE_EQ(training->progress(), 0.5);
    trainer->adaptGate->resolve();
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Done; }));
    EXPECT_EQ(training->status(), "Your voice is trained. Listening uses it from now on.");
    EXPECT_TRUE(training->trained());
    EXPECT_EQ(recognizer->voiceProfile, profile());
    ASSERT_EQ(trainer->adapted.size(), training->promptCount());
    EXPECT_EQ(trainer->adapted.first().words, "turn with me to deuteronomy chapter eight verse three");

    // The operator's training is used from the next board on; forgetting it
    // deletes it and listening hears every voice alike.
    make();
    EXPECT_TRUE(training->trained());
    await(training->forget());
    EXPECT_FALSE(QFileInfo::exists(profile()));
    EXPECT_EQ(recognizer->voiceProfile, QString());
    EXPECT_EQ(training->status(),
              "Your voice training is forgotten. Listening hears every voice alike.");
}

// The second wrong read of the same prompt allows a skip, and moving to the next prompt takes that
// away again.
TEST_F(VoiceTraining, ASentenceReadWronglyIsAskedAgainAndMayBeSkipped) {
    await(training->start());
    read(false);
    EXPECT_EQ(training->promptIndex(), 0);
    EXPECT_EQ(training->status(),
              "That did not match the sentence — please read it again as it stands.");
    EXPECT_FALSE(training->canSkip());
    read(false);
    EXPECT_TRUE(training->canSkip());
    await(training->skip());
    EXPECT_EQ(training->promptIndex(), 1);
    EXPECT_FALSE(training->canSkip());
    read();
    EXPECT_EQ(training->promptIndex(), 2);
}

TEST_F(VoiceTraining, TooFewMatchedSentencesAdaptNothing) {
    await(training->start());
    for (int i = 0; i < training->promptCount(); ++i) {
        // The status below, "11 of 20", shows that with these fakes `kFewestClips - 1` is 11 and
        // there are 20 prompts; one match too few fails with nothing adapted.
        if (i < VoiceTrainingState::kFewestClips - 1) {
            read();
            continue;
        }
        read(false);
        read(false);
        await(training->skip());
    }
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Failed; }));
    EXPECT_TRUE(training->status().startsWith("Voice training failed: only 11 of 20 sentences"));
    EXPECT_TRUE(trainer->adapted.isEmpty());
    EXPECT_FALSE(training->trained());
}

TEST_F(VoiceTraining, CancelLeavesTheEarlierTrainingAsItWas) {
    trainer->adaptGate.emplace();
    readAll();
    ASSERT_EQ(training->phase(), Phase::Adapting);
    // Cancelling during adaptation returns to `Idle`; the adaptation released afterwards must not
    // change the phase or write a profile, and the 20 ms wait lets any late result run.
    await(training->cancel());
    EXPECT_EQ(training->phase(), Phase::Idle);
    EXPECT_EQ(training->status(), "Voice training cancelled. Nothing was changed.");
    trainer->adaptGate->resolve();
    QTest::qWait(20);
    EXPECT_EQ(training->phase(), Phase::Idle);
    EXPECT_FALSE(training->trained());
    EXPECT_FALSE(QFileInfo::exists(profile()));
    EXPECT_EQ(recognizer->voiceProfile, QString());

    // A failure says why; the recordings stop.
    trainer->adaptGate.reset();
    // Without the gate, adaptation fails with this message, which the status repeats.
    trainer->adaptFails = "bw cannot be started (is sphinxtrain installed?).";
    readAll();
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Failed; }));
    EXPECT_EQ(training->status(),
              "Voice training failed: bw cannot be started (is sphinxtrain installed?).");
}

TEST_F(VoiceTraining, AnAdaptationThatDoesNotHelpIsNotKeptAndSaysSo) {
    // An earlier training stays in use when a new one does not help.
    readAll();
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Done; }));
    // A second run whose result does not help keeps the first profile in use.
    trainer->adaptationHelps = false;
    readAll();
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Done; }));
    EXPECT_EQ(training->status(),
              "Training did not help listening hear your voice, so it was not kept. Listening "
              "stays as it was.");
    EXPECT_TRUE(training->trained());
    EXPECT_EQ(recognizer->voiceProfile, profile());

    // Without one, listening goes on hearing every voice alike.
    await(training->forget());
    // With no earlier profile, a run that does not help leaves no profile and no voice set.
    readAll();
    ASSERT_TRUE(waitUntil([&] { return training->phase() == Phase::Done; }));
    EXPECT_FALSE(training->trained());
    EXPECT_FALSE(QFileInfo::exists(profile()));
    EXPECT_EQ(recognizer->voiceProfile, QString());
}

TEST_F(VoiceTraining, WithoutATrainerOrAPlaceThereIsNoTraining) {
    // With no trainer and no device provider, training is unavailable and `start` leaves the phase
    // `Idle`.
    VoiceTrainingState none(SpeechPlatform(recognizer), {});
    EXPECT_FALSE(none.available());
    await(none.start());
    EXPECT_EQ(none.phase(), Phase::Idle);
}

}  // namespace
