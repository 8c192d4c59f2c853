/*
 * Tests the GStreamer audio player through the engine's AudioPlayer interface. Each test gets a
 * fresh player from a factory whose output is a fakesink synced to the clock, so playback runs at
 * real-time pace without a sound device. Tone files are written into a temporary folder,
 * asynchronous calls are waited on with await, and callbacks are polled with waitUntil. TearDown
 * releases the player after every test.
 */
#include "engine/platform_exception.h"
#include "plugins/audio_player_gst/gst_audio_player.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/async.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using engine::AudioPlayer;
using namespace std::chrono_literals;

namespace {

gstmedia::MediaConfig standInOutput() {
    gstmedia::MediaConfig config;
    // sync=true makes the sink consume audio at playback speed, so completion and level reports
    // arrive in real time.
    config.audioSink = QStringLiteral("fakesink sync=true");
    return config;
}

struct PlayerFixture : ::testing::Test {
    QTemporaryDir dir;
    gstmedia::GstAudioPlayerFactory factory{standInOutput()};
    // Declared after factory so the factory exists when the player is created.
    std::shared_ptr<AudioPlayer> player = factory.createPlayer();

    QString tone(const QString& name, int tenths) {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since the helper returns a value; a failed write marks the
        // test but still returns the path.
        EXPECT_TRUE(testsupport::writeToneFile(path, tenths));
        return path;
    }
    void TearDown() override { testsupport::await(player->release()); }
};

TEST_F(PlayerFixture, LoadsEveryFormatWithItsDurationAtOnceOrOncePlaying) {
    for (const char* name : {"tone.wav", "tone.ogg", "tone.mp3"}) {
        std::optional<std::chrono::milliseconds> late;
        // Replaced on every pass, so only this format's late duration is caught.
        player->onDurationChanged([&](std::chrono::milliseconds duration) { late = duration; });
        auto duration = testsupport::await(player->load(tone(name, 15)));
        EXPECT_EQ(player->processingState(), AudioPlayer::ProcessingState::Ready);
        // An empty duration means the length was unknown at load time.
        if (!duration) {
            // A plain CBR MP3 carries no length; its parser estimates one while playing.
            testsupport::await(player->play());
            ASSERT_TRUE(testsupport::waitUntil([&] { return late.has_value(); }, 3s)) << name;
            duration = late;
        }
        // 15 tenths give 1500 ms, allowed to be 100 ms off.
        EXPECT_NEAR(double(duration->count()), 1500.0, 100.0)
            << name;  // MP3 frames and estimates round up
    }
}

TEST_F(PlayerFixture, PlaysToCompletionAndPlaysAgainFromTheStart) {
    testsupport::await(player->load(tone("short.wav", 3)));
    int completions = 0;
    player->onProcessingStateChanged([&](AudioPlayer::ProcessingState state) {
        if (state == AudioPlayer::ProcessingState::Completed) ++completions;
    });
    testsupport::await(player->play());
    // After the first completion, seeking to 0 and playing again must complete a second time,
    // making the count 2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions == 1; }, 5s));
    testsupport::await(player->seek(0ms));
    testsupport::await(player->play());
    EXPECT_TRUE(testsupport::waitUntil([&] { return completions == 2; }, 5s));
}

TEST_F(PlayerFixture, OwnVolumeScalesWhatIsHeardAndPauseStopsIt) {
    // 100 tenths is 10 s, longer than the level checks and pause below take.
    testsupport::await(player->load(tone("long.wav", 100)));
    double peak = 0;
    int reports = 0;
    player->setLevelListener([&](double level) {
        peak = level;
        ++reports;
    });
    testsupport::await(player->play());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports >= 3; }));
    // The tone is written at volume 0.8, so full player volume peaks near 0.8, and 0.25 gives 0.8
    // × 0.25 = 0.2.
    EXPECT_NEAR(peak, 0.8, 0.05);
    testsupport::await(player->setVolume(0.25));
    // Three more reports are waited for, so peak reflects the new volume rather than blocks
    // already under way.
    const int atChange = reports;
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports >= atChange + 3; }));
    EXPECT_NEAR(peak, 0.2, 0.03);

    testsupport::await(player->pause());
    // A predicate that is never true turns waitUntil into a plain wait of the given time.
    testsupport::waitUntil([] { return false; }, 150ms);  // let reports already under way arrive
    const int atPause = reports;
    testsupport::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(reports, atPause);
}

// The mixer swaps its watch when a track completes: the running callback
// must outlive its own replacement.
TEST_F(PlayerFixture, AStateCallbackMayReplaceItselfWhileItRuns) {
    testsupport::await(player->load(tone("short.wav", 2)));
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    bool survived = false;
    player->onProcessingStateChanged([this, token, alive, &survived](AudioPlayer::ProcessingState state) {
        if (state != AudioPlayer::ProcessingState::Completed) return;
        player->onProcessingStateChanged({});
        survived = !alive.expired();
    });
    // From here on the callback's capture holds the only strong reference; if replacing the
    // callback destroyed the running closure, alive would expire before it is read.
    token.reset();
    testsupport::await(player->play());
    EXPECT_TRUE(testsupport::waitUntil([&] { return survived; }, 5s));
}

TEST_F(PlayerFixture, FailuresArePlatformErrors) {
    EXPECT_THROW(testsupport::await(player->load(dir.filePath("missing.mp3"))),
                 engine::PlatformException);
    const QString junk = dir.filePath("junk.mp3");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio at all");
    file.close();
    EXPECT_THROW(testsupport::await(player->load(junk)), engine::PlatformException);
    // play with no audio loaded after the failed loads also throws PlatformException.
    EXPECT_THROW(testsupport::await(player->play()), engine::PlatformException);
}

}  // namespace
