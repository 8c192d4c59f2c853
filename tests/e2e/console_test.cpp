#include "engine/runtime/settings_preferences.h"
#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Twenty seconds of a 440 Hz tone as 16-bit mono WAV, the kind an operator
// uploads: still playing when the screenshots are taken.
QString writeTone(const QString& path) {
    const int rate = 22050;
    QByteArray samples;
    for (int i = 0; i < rate * 20; ++i) {
        const qint16 v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    const auto le32 = [](quint32 v) { QByteArray b(4, 0); qToLittleEndian(v, b.data()); return b; };
    const auto le16 = [](quint16 v) { QByteArray b(2, 0); qToLittleEndian(v, b.data()); return b; };
    QByteArray wav = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                     le32(rate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(wav);
    return path;
}

}  // namespace

// The operator's Sunday: sign in, upload and play a track, go live with the
// test-tone microphone, pause, resume, end, go live again and close the window.
TEST(E2eConsole, ABroadcastFromSignInToClosingTheWindowOnAir) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    // The first-run tour is a scenario of its own: this operator has seen it.
    engine::SettingsPreferences().setBool(QStringLiteral("studio_tutorial_v1_completed"), true);
    ASSERT_TRUE(studio.signIn());
    ASSERT_TRUE(studio.waitFor(QStringLiteral("go-live")));
    const std::string stream = studio.probe().firstStreamUuid();
    auto* status = studio.find<QLabel>(QStringLiteral("status-line"));
    ASSERT_TRUE(status);
    auto* goLive = studio.find<QAbstractButton>(QStringLiteral("go-live"));
    // Linux asks nobody for the microphone: the default input is armed at start.
    ASSERT_TRUE(studio.waitUntil([&] { return goLive->isEnabled(); })) << status->text().toStdString();
    EXPECT_FALSE(studio.find(QStringLiteral("allow-mic")));
    EXPECT_EQ(status->text(), "Standby — mixer armed. Queue tracks, then go live.");

    QTemporaryDir dir;
    const QString tone = writeTone(dir.filePath(QStringLiteral("Opening Hymn.wav")));
    ASSERT_TRUE(studio.click(QStringLiteral("upload")));
    ASSERT_TRUE(studio.pickFile(tone));
    ASSERT_TRUE(studio.waitUntil([&] { return status->text() == "Uploaded & queued “Opening Hymn.wav”."; }))
        << status->text().toStdString();
    auto* trackState = studio.find<QLabel>(QStringLiteral("track-state"));
    ASSERT_TRUE(trackState);
    ASSERT_TRUE(studio.waitUntil([&] { return trackState->text() == "Ready"; }));
    ASSERT_TRUE(studio.click(QStringLiteral("track-play")));
    ASSERT_TRUE(studio.waitUntil([&] { return trackState->text() == "Playing"; }));

    ASSERT_TRUE(studio.click(QStringLiteral("go-live")));
    ASSERT_TRUE(studio.waitUntil([&] { return status->text() == "On air — mic + playlist mix publishing."; }))
        << status->text().toStdString();
    EXPECT_TRUE(studio.waitUntil([&] {
        const auto state = studio.probe().listenState(stream);
        return state && state->value("on_air", false);
    })) << "the service hears the microphone";
    // What a listener opening the link sees.
    devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
    ASSERT_TRUE(page.started());
    EXPECT_TRUE(page.waitFor("document.getElementById('status').textContent === 'On air'",
                             std::chrono::seconds(20)));
    studio.screenshot(QStringLiteral("console-live-1280x720.png"));
    studio.resize(QSize(1920, 1080));
    studio.screenshot(QStringLiteral("console-live-1920x1080.png"));
    studio.resize(QSize(1280, 720));

    ASSERT_TRUE(studio.click(QStringLiteral("pause")));
    auto* pill = studio.find<QLabel>(QStringLiteral("pill-text"));
    ASSERT_TRUE(studio.waitUntil([&] { return pill && pill->text() == "PAUSED" && goLive->text() == "Resume"; }));
    ASSERT_TRUE(studio.click(QStringLiteral("go-live")));
    auto* end = studio.find<QAbstractButton>(QStringLiteral("end"));
    ASSERT_TRUE(studio.waitUntil([&] { return goLive->text() == "On air" && end->isEnabled(); }))
        << status->text().toStdString();
    ASSERT_TRUE(studio.click(QStringLiteral("end")));
    ASSERT_TRUE(studio.waitUntil([&] {
        return status->text() == "Standby — last live ended. Next Go live starts a new event.";
    })) << status->text().toStdString();

    ASSERT_TRUE(studio.click(QStringLiteral("go-live")));
    ASSERT_TRUE(studio.waitUntil([&] { return goLive->text() == "On air"; })) << status->text().toStdString();
    ASSERT_TRUE(studio.waitUntil([&] {
        const auto state = studio.probe().listenState(stream);
        return state && state->value("on_air", false);
    }));
    // Closing on air ends the WHIP session before the window is gone.
    studio.window().close();
    const auto after = studio.probe().listenState(stream);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->value("on_air", true)) << after->dump();
}
