/*
 * Tests the GStreamer video player on short generated reels in a temporary folder. The fixture's
 * factory sends sound to a fake sink that keeps to the clock. open() writes a reel and passes it
 * to openUrl(), which creates the player, counts each frame callback in frames and keeps the
 * player so that TearDown can dispose of it. Each test awaits initialize before it plays, pauses
 * or seeks.
 */
#include "engine/platform_exception.h"
#include "plugins/video_player_gst/gst_video_player.h"
#include "tests/plugins/audio_files.h"
#include "tests/support/async.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using engine::VideoPlayer;
using namespace std::chrono_literals;

namespace {

struct VideoFixture : ::testing::Test {
    QTemporaryDir dir;
    gstmedia::GstVideoPlayerFactory factory{[] {
        gstmedia::MediaConfig config;
        // A fakesink with sync=true throws the sound away but still paces playback by the clock,
        // so positions advance in real time without an audio device.
        config.audioSink = QStringLiteral("fakesink sync=true");
        return config;
    }()};
    std::shared_ptr<VideoPlayer> player;
    int frames = 0;

    std::shared_ptr<VideoPlayer> open(const QString& name, int pictures) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeReelFile(path, pictures));
        return openUrl(QUrl::fromLocalFile(path));
    }
    std::shared_ptr<VideoPlayer> openUrl(const QUrl& url) {
        player = factory.createNetworkPlayer(url);
        // Counts frame callbacks, used as evidence that playback kept producing pictures.
        player->onFrame([this] { ++frames; });
        return player;
    }
    void TearDown() override {
        if (player) player->dispose();
    }
};

TEST_F(VideoFixture, OpensWithItsSizeDurationAndFirstPicture) {
    open("bars.webm", 15);
    testsupport::await(player->initialize());
    ASSERT_TRUE(player->size().has_value());
    EXPECT_EQ(*player->size(), QSize(160, 120));
    ASSERT_TRUE(player->duration().has_value());
    // The 6-picture reel lasts 0.6 s, so each picture is 0.1 s and 15 pictures give about 1500 ms.
    // The 120 ms slack allows for the reported length being slightly off.
    EXPECT_NEAR(double(player->duration()->count()), 1500.0, 120.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->currentFrame().isNull(); }, 3s));
    EXPECT_EQ(player->currentFrame().size(), QSize(160, 120));
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(VideoFixture, ALoopingReelPlaysOnPastItsEnd) {
    open("short.webm", 6);  // 0.6 s
    testsupport::await(player->initialize());
    player->setLooping(true);
    testsupport::await(player->play());
    bool sawLate = false, wrapped = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto at = player->position();
            // Position must first reach 400 ms and then fall below 300 ms, and only that drop
            // proves a wrap. More than 12 frames, two passes of 6 pictures, confirm that play went
            // on after it.
            if (at >= 400ms) sawLate = true;
            else if (sawLate && at < 300ms) wrapped = true;
            return wrapped && frames > 12;
        },
        8s));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->playbackError());
}

TEST_F(VideoFixture, WithoutLoopingTheEndStopsAndTellsTheListener) {
    open("end.webm", 4);
    testsupport::await(player->initialize());
    int changes = 0;
    player->onStateChanged([&] { ++changes; });
    testsupport::await(player->play());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->isPlaying(); }, 5s));
    // Playing and then stopping at the end must each have notified the listener, which gives at
    // least two changes.
    EXPECT_GE(changes, 2);
}

TEST_F(VideoFixture, PausesAndSeeks) {
    open("seek.webm", 20);
    testsupport::await(player->initialize());
    testsupport::await(player->play());
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames > 3; }, 3s));
    testsupport::await(player->pause());
    EXPECT_FALSE(player->isPlaying());
    testsupport::await(player->seekTo(1200ms));
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->position() >= 1100ms; }, 3s));
    // The seek to 1200 ms must land within 100 ms either side: first waited for above 1100 ms,
    // then checked below 1300 ms.
    EXPECT_LE(player->position(), 1300ms);
}

TEST_F(VideoFixture, WhatCannotBeOpenedFailsWithAPlatformError) {
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video at all\n");
    text.close();
    // A missing file, a text file and an empty URL must each make both initialize and play throw
    // PlatformException. dispose runs before the next openUrl replaces the player.
    for (const QUrl& url : {QUrl::fromLocalFile(dir.filePath("missing.webm")),
                            QUrl::fromLocalFile(text.fileName()), QUrl()}) {
        openUrl(url);
        EXPECT_THROW(testsupport::await(player->initialize()), engine::PlatformException)
            << url.toString().toStdString();
        EXPECT_THROW(testsupport::await(player->play()), engine::PlatformException);
        player->dispose();
    }
}

}  // namespace
