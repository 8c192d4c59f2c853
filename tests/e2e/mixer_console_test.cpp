#include "tests/e2e/studio_session.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <gtest/gtest.h>

// On air with the test-tone microphone: the Master strip shows the loudness
// listeners hear, and the playlist strip's pad sends the playlist to them.
// Closing the window on air winds the publication down.
TEST(E2eMixerConsole, OnAirTheMasterShowsLoudnessAndThePlaylistCanBeSent) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    ASSERT_TRUE(studio.signIn());
    ASSERT_TRUE(studio.skipTour());
    ASSERT_TRUE(studio.waitFor(QStringLiteral("go-live")));
    auto* status = studio.find<QLabel>(QStringLiteral("status-line"));
    auto* goLive = studio.find<QAbstractButton>(QStringLiteral("go-live"));
    ASSERT_TRUE(status && goLive);
    // The default input is armed at start: Linux asks nobody first.
    ASSERT_TRUE(studio.waitUntil([&] { return goLive->isEnabled(); })) << status->text().toStdString();

    // The studio's own widgets, read as a screen reader reads them.
    QWidget* readout = studio.find(QStringLiteral("loudness-readout"));
    QAccessibleInterface* loudness = readout ? QAccessible::queryAccessibleInterface(readout) : nullptr;
    auto* pad = studio.find<QAbstractButton>(QStringLiteral("playlist-to-listeners"));
    ASSERT_TRUE(loudness && pad);
    EXPECT_FALSE(pad->isChecked()) << "the playlist stays in the studio by default";

    ASSERT_TRUE(studio.click(QStringLiteral("go-live")));
    ASSERT_TRUE(studio.waitUntil([&] { return goLive->text() == "On air"; })) << status->text().toStdString();
    // The momentary figure appears once its 400 ms window is full of tone.
    const auto spoken = [&] { return loudness->text(QAccessible::Name); };
    ASSERT_TRUE(studio.waitUntil([&] { return !spoken().startsWith("Momentary loudness —"); }))
        << spoken().toStdString();
    ASSERT_TRUE(studio.click(QStringLiteral("playlist-to-listeners")));
    ASSERT_TRUE(studio.waitUntil([&] { return pad->isChecked(); }));
    studio.waitUntil([] { return false; }, std::chrono::milliseconds(400));  // the pad's fade settles
    studio.screenshot(QStringLiteral("console-on-air-loudness-1280x720.png"));
    EXPECT_EQ(goLive->text(), "On air") << status->text().toStdString();
}
