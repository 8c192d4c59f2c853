// "Train my voice" end to end: a synthetic voice plays as the microphone and
// reads the training sentences (one of them wrongly first); the studio asks
// for that one again, adapts to the voice with sphinxtrain and keeps the
// training as the operator's own.

#include "app/console/voice_training_prompts.h"
#include "tests/e2e/studio_session.h"
#include "tests/plugins/speech_clips.h"

#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(E2eVoiceTraining, TheOperatorReadsTheSentencesAndListeningTakesTheirVoice) {
    QTemporaryDir folder;
    QStringList reading = voiceTrainingPrompts();
    // The third sentence is first read as another one.
    reading.insert(2, QStringLiteral("The choir will practice on Thursday evening."));
    const QString clip = folder.filePath(QStringLiteral("reading.wav"));
    ASSERT_TRUE(testsupport::writeFliteClip(clip, reading));
    e2e::StudioSession studio(
        {.environment = {{QStringLiteral("VELTRANE_MIC_PIPELINE"),
                          QStringLiteral("filesrc location=\"%1\" ! wavparse ! audioconvert ! "
                                         "audioresample ! identity sync=true")
                              .arg(clip)}}});
    ASSERT_TRUE(studio.openAdvance());
    ASSERT_TRUE(studio.click(QStringLiteral("scriptureTrain")));
    ASSERT_TRUE(studio.waitFor(QStringLiteral("voiceTrainingStart")));
    studio.screenshot(QStringLiteral("voice-training-intro.png"));
    ASSERT_TRUE(studio.click(QStringLiteral("voiceTrainingStart")));

    auto* status = studio.find<QLabel>(QStringLiteral("voiceTrainingStatus"));
    auto* counter = studio.find<QLabel>(QStringLiteral("voiceTrainingCounter"));
    ASSERT_TRUE(status && counter);
    ASSERT_TRUE(studio.waitUntil([&] { return status->text().startsWith("That did not match"); },
                                 60s))
        << status->text().toStdString();
    EXPECT_EQ(counter->text(), "Sentence 3 of 20");
    studio.screenshot(QStringLiteral("voice-training-again.png"));
    ASSERT_TRUE(studio.waitUntil([&] { return counter->text() == "Sentence 20 of 20"; }, 180s))
        << counter->text().toStdString() << ": " << status->text().toStdString();
    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text().startsWith("Adapting") || status->text().startsWith("Your"); },
        60s))
        << status->text().toStdString();
    studio.screenshot(QStringLiteral("voice-training-adapting.png"));
    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text() == "Your voice is trained. Listening uses it from now on."; },
        240s))
        << status->text().toStdString();
    studio.screenshot(QStringLiteral("voice-training-done.png"));

    const QDir voices(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/VeltraneStudio/voice"));
    const QStringList operators = voices.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(operators.size(), 1);
    EXPECT_TRUE(operators.first().startsWith("user-"));
    EXPECT_TRUE(QFile::exists(voices.filePath(operators.first() + "/mllr_matrix")));

    // Forgetting deletes it.
    ASSERT_TRUE(studio.click(QStringLiteral("voiceTrainingForget")));
    ASSERT_TRUE(studio.waitUntil([&] { return status->text().contains("forgotten"); }));
    EXPECT_TRUE(voices.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    ASSERT_TRUE(studio.click(QStringLiteral("voiceTrainingClose")));
}
