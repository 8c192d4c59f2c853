// "Train my voice" end to end: a synthetic voice plays as the microphone and
// reads the training sentences (one of them wrongly first); the studio asks
// for that one again, adapts to the voice with sphinxtrain and keeps the
// training as the operator's own.

#include "app/console/voice_training_prompts.h"
#include "tests/e2e/studio_session.h"
#include "tests/plugins/speech_clips.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The dialog is a window of its own, so the studio's screenshot misses it.
// Where a widget lies in its window.
QRect frame(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

void screenshot(QWidget* dialog, const QString& fileName) {
    dialog->grab().save(e2e::StudioSession::outputFolder() + QLatin1Char('/') + fileName);
}

}  // namespace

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
    // The button keeps to the scripture panel's column beside the gallery.
    auto* panel = studio.find<QWidget>(QStringLiteral("scripturePanel"));
    auto* gallery = studio.find<QWidget>(QStringLiteral("advanceGalleryArea"));
    auto* train = studio.find<QWidget>(QStringLiteral("scriptureTrain"));
    ASSERT_TRUE(panel && gallery && train);
    EXPECT_TRUE(frame(panel).contains(frame(train)));
    EXPECT_LT(frame(panel).right(), frame(gallery).left());

    // Opened and started from the keyboard.
    train->setFocus();
    QTest::keyClick(train, Qt::Key_Space);
    ASSERT_TRUE(studio.waitFor(QStringLiteral("voiceTrainingStart")));
    auto* dialog = studio.find<QDialog>(QStringLiteral("voiceTrainingDialog"));
    ASSERT_TRUE(dialog);
    screenshot(dialog, QStringLiteral("voice-training-intro.png"));
    // What a window manager does for a new dialog; the display has none.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QWidget* start = dialog->focusWidget();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->objectName(), "voiceTrainingStart");
    QTest::keyClick(start, Qt::Key_Return);

    auto* status = studio.find<QLabel>(QStringLiteral("voiceTrainingStatus"));
    auto* counter = studio.find<QLabel>(QStringLiteral("voiceTrainingCounter"));
    ASSERT_TRUE(status && counter);
    ASSERT_TRUE(studio.waitUntil([&] { return status->text().startsWith("That did not match"); },
                                 60s))
        << status->text().toStdString();
    EXPECT_EQ(counter->text(), "Sentence 3 of 20");
    screenshot(dialog, QStringLiteral("voice-training-again.png"));
    ASSERT_TRUE(studio.waitUntil([&] { return counter->text() == "Sentence 20 of 20"; }, 180s))
        << counter->text().toStdString() << ": " << status->text().toStdString();
    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text().startsWith("Adapting") || status->text().startsWith("Your"); },
        60s))
        << status->text().toStdString();
    screenshot(dialog, QStringLiteral("voice-training-adapting.png"));
    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text() == "Your voice is trained. Listening uses it from now on."; },
        240s))
        << status->text().toStdString();
    screenshot(dialog, QStringLiteral("voice-training-done.png"));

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
