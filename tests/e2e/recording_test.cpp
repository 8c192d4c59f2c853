// The recording end to end: on air with the test tone, a verse and a song
// put on the listen page, a pause, a resume and the end; then the file in
// the studio's music folder is played back as a player would.

#include "engine/runtime/settings_preferences.h"
#include "host/host_window.h"
#include "tests/e2e/studio_session.h"
#include "tests/plugins/recording_media.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Status lines are compared as whole strings, so any change of wording in the studio makes these
// waits time out.
const QString kOnAir = QStringLiteral("On air — mic + playlist mix publishing.");
const QString kPaused = QStringLiteral("Paused — same event stays open. Resume when ready.");
const QString kEnded = QStringLiteral("Standby — last live ended. Next Go live starts a new event.");

// Fractional seconds: 1500 ms gives 1.5, which can be compared with at_ms / 1000 from the
// timeline.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The only file with this extension under the folder; empty when none or many.
QString onlyFile(const QString& folder, const QString& extension) {
    QStringList found;
    // Recursive, so a file in a subfolder counts. A second match makes the result empty, just as
    // no match does.
    QDirIterator it(folder, {QStringLiteral("*.") + extension}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found.size() == 1 ? found.first() : QString();
}

QJsonObject readJson(const QString& path) {
    QFile file(path);
    // A missing or half-written file gives an empty object, so a poll on "finished" reads false
    // and tries again.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The first timeline entry of `kind`; an empty object when none.
QJsonObject entryOf(const QJsonObject& timeline, const QString& kind) {
    // Entries are scanned in file order and the first match wins; later entries of the same kind
    // are not looked at.
    for (const auto& entry : timeline.value(QStringLiteral("entries")).toArray())
        if (entry.toObject().value(QStringLiteral("kind")).toString() == kind) return entry.toObject();
    return {};
}

// The studio on air with the test-tone microphone and REC on, as it is
// by default.
struct OnAirRecording : ::testing::Test {
    std::unique_ptr<e2e::StudioSession> studio;
    // QPointer fields read as null if the studio deletes the widget, instead of dangling.
    QPointer<QLabel> status;
    QPointer<QAbstractButton> goLive;
    QPointer<QLabel> recordingText;
    // The moment the status line first read on air. Verse, song and pause times are measured from
    // it and checked against the timeline within one second.
    Clock::time_point live;

    void SetUp() override {
        studio = std::make_unique<e2e::StudioSession>();
        ASSERT_TRUE(studio->service().running());
        // Marks the tutorial as done before sign-in.
        engine::SettingsPreferences().setBool(QStringLiteral("studio_tutorial_v1_completed"), true);
        ASSERT_TRUE(studio->signIn());
        ASSERT_TRUE(studio->waitFor(QStringLiteral("go-live")));
        status = studio->find<QLabel>(QStringLiteral("status-line"));
        goLive = studio->find<QAbstractButton>(QStringLiteral("go-live"));
        recordingText = studio->find<QLabel>(QStringLiteral("recording-text"));
        ASSERT_TRUE(status && goLive && recordingText);
        // click() refuses a disabled widget, so the wait for Go live to be enabled comes first.
        ASSERT_TRUE(studio->waitUntil([&] { return goLive->isEnabled(); })) << status->text().toStdString();
        // "Records to " shows REC armed with a destination before going live; "Recording " further
        // down shows a file is being written.
        ASSERT_TRUE(studio->waitUntil([&] { return recordingText->text().startsWith(QStringLiteral("Records to ")); }))
            << recordingText->text().toStdString();
        ASSERT_TRUE(studio->click(QStringLiteral("go-live")));
        // Going on air gets 30 s instead of waitUntil's default limit.
        ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 30s)) << status->text().toStdString();
        live = Clock::now();
        ASSERT_TRUE(studio->waitUntil([&] { return recordingText->text().startsWith(QStringLiteral("Recording ")); }))
            << recordingText->text().toStdString();
    }
};

}  // namespace

TEST_F(OnAirRecording, WhatListenersHeardIsRecordedWithItsTimelineAndWithoutThePause) {
    studio->screenshot(QStringLiteral("recording-on-air-1280x720.png"));

    // A verse, then a song, put on the listen page from AI & Advance.
    ASSERT_TRUE(studio->click(QStringLiteral("studio-mode-advance")));
    ASSERT_TRUE(studio->waitFor(QStringLiteral("scriptureEntry")));
    QTest::qWait(1500);
    auto* entry = studio->find<QLineEdit>(QStringLiteral("scriptureEntry"));
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("jn3:16"));
    QTest::keyClick(entry, Qt::Key_Return);
    auto* scriptureStatus = studio->find<QLabel>(QStringLiteral("scriptureStatus"));
    ASSERT_TRUE(studio->waitUntil([&] { return scriptureStatus->text() == "Showing John 3:16 on listen"; }));
    // Taken after the status confirms the verse, so it is a little later than the real publish;
    // the 1 s tolerance below allows for that.
    const double verseAt = seconds(Clock::now() - live);

    QTest::mouseClick(studio->find<QPushButton>(QStringLiteral("songNew")), Qt::LeftButton);
    QTest::keyClicks(studio->find<QLineEdit>(QStringLiteral("songTitle")), QStringLiteral("Amazing Grace"));
    auto* lyrics = studio->find<QPlainTextEdit>(QStringLiteral("songLyrics"));
    lyrics->setFocus();
    QTest::keyClicks(lyrics, QStringLiteral("Amazing grace, how sweet the sound"));
    QTest::mouseClick(studio->find<QPushButton>(QStringLiteral("songSave")), Qt::LeftButton);
    // Queried again on each call. Unlike find(), findChildren does not skip hidden widgets.
    auto songCues = [&] { return studio->window().findChildren<QPushButton*>(QStringLiteral("songGoLive")); };
    ASSERT_TRUE(studio->waitUntil([&] { return songCues().size() == 1; }));
    QTest::qWait(1000);
    QTest::mouseClick(songCues().first(), Qt::LeftButton);
    auto* songStatus = studio->find<QLabel>(QStringLiteral("songStatus"));
    // Shown at once as a guess; on the page once the service has answered.
    ASSERT_TRUE(studio->waitUntil([&] {
        // The New button turns enabled again once the service has answered, which tells the answer
        // apart from the guess shown at once.
        return studio->find<QPushButton>(QStringLiteral("songNew"))->isEnabled() &&
               songStatus->text() == "Showing “Amazing Grace” · slide 1/1";
    })) << songStatus->text().toStdString();
    const double songAt = seconds(Clock::now() - live);

    // Paused for three seconds, resumed, ended.
    ASSERT_TRUE(studio->click(QStringLiteral("studio-mode-live")));
    // Pause only shows in the live workspace, so the test waits for it after switching modes.
    ASSERT_TRUE(studio->waitUntil([&] { return studio->find(QStringLiteral("pause")) != nullptr; }));
    QTest::qWait(1000);
    ASSERT_TRUE(studio->click(QStringLiteral("pause")));
    ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kPaused; }, 30s)) << status->text().toStdString();
    const auto paused = Clock::now();
    // Pause time from going live: for example, live at 0, verse at 6.2, song at 11.0 and paused at
    // 14.5.
    const double pausedAt = seconds(paused - live);
    QTest::qWait(3000);
    // Go live serves as Resume and must be enabled again before click() accepts it.
    ASSERT_TRUE(studio->waitUntil([&] { return goLive->isEnabled(); }));
    ASSERT_TRUE(studio->click(QStringLiteral("go-live")));
    ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kOnAir; }, 30s)) << status->text().toStdString();
    const auto resumed = Clock::now();
    QTest::qWait(2000);
    ASSERT_TRUE(studio->click(QStringLiteral("end")));
    ASSERT_TRUE(studio->waitUntil([&] { return status->text() == kEnded; }, 30s)) << status->text().toStdString();
    // Air time leaves out the pause. For example, 14.5 s before it plus 2.1 s after resuming gives
    // 16.6 s; the 3 s pause must not appear in the audio.
    const double onAir = seconds(paused - live) + seconds(Clock::now() - resumed);

    // One file, finished, beside its timeline.
    const QString audio = onlyFile(studio->musicFolder(), QStringLiteral("opus"));
    // Empty means no recording or more than one.
    ASSERT_FALSE(audio.isEmpty()) << "not exactly one recording under " << studio->musicFolder().toStdString();
    EXPECT_TRUE(audio.contains(QStringLiteral("/Veltrane Studio/"))) << audio.toStdString();
    // chopped(4) drops "opus" and keeps the dot, so "a.opus" becomes "a.json".
    const QString timelinePath = audio.chopped(4) + QStringLiteral("json");
    QJsonObject timeline;
    // Re-read on each poll, because "finished" is only written after the end.
    ASSERT_TRUE(studio->waitUntil([&] {
        timeline = readJson(timelinePath);
        return timeline.value(QStringLiteral("finished")).toBool();
    }));
    // The captions file beside it has the same base name.
    EXPECT_TRUE(QFile::exists(audio.chopped(4) + QStringLiteral("vtt")));

    const double length = testsupport::decodedSeconds(audio.toStdString());
    EXPECT_NEAR(length, onAir, 1.0);
    // More than 80% of the audio must be the 440 Hz microphone tone.
    EXPECT_GT(testsupport::toneShare(audio.toStdString(), 440), 0.8);

    const QJsonObject verse = entryOf(timeline, QStringLiteral("verse"));
    EXPECT_EQ(verse.value(QStringLiteral("title")).toString(), QStringLiteral("John 3:16"));
    EXPECT_TRUE(verse.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("For God so loved the world")));
    // at_ms is in milliseconds, hence the division before comparing with seconds.
    EXPECT_NEAR(verse.value(QStringLiteral("at_ms")).toDouble() / 1000, verseAt, 1.0);
    const QJsonObject song = entryOf(timeline, QStringLiteral("song"));
    EXPECT_EQ(song.value(QStringLiteral("title")).toString(), QStringLiteral("Amazing Grace — slide 1 of 1"));
    EXPECT_NEAR(song.value(QStringLiteral("at_ms")).toDouble() / 1000, songAt, 1.0);
    const QJsonObject pause = entryOf(timeline, QStringLiteral("paused"));
    ASSERT_FALSE(pause.isEmpty());
    EXPECT_NEAR(pause.value(QStringLiteral("at_ms")).toDouble() / 1000, pausedAt, 1.0);
    // The resume carries the same at_ms as the pause: the recording's clock does not move while
    // paused.
    EXPECT_EQ(entryOf(timeline, QStringLiteral("resumed")).value(QStringLiteral("at_ms")), pause.value(QStringLiteral("at_ms")));
    EXPECT_FALSE(entryOf(timeline, QStringLiteral("ended")).isEmpty());

    // Players show the chapters from inside the file.
    std::vector<std::string> titles;
    // Chapters are read from the file itself, as a player would, not from the JSON.
    for (const auto& [at, title] : testsupport::playerChapters(audio.toStdString())) titles.push_back(title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "John 3:16"), titles.end());

    // The recordings view, from the keyboard alone: it lists the recording
    // with its chapters; exported as MP3, players read them; Escape closes it.
    auto* showRecordings = studio->find<QAbstractButton>(QStringLiteral("recordings"));
    ASSERT_TRUE(showRecordings);
    EXPECT_EQ(showRecordings->accessibleName(), "Show past recordings");
    showRecordings->setFocus();
    // Space on the focused button opens the view without a mouse.
    QTest::keyClick(showRecordings, Qt::Key_Space);
    auto* list = qobject_cast<QTreeWidget*>(studio->waitFor(QStringLiteral("recordings-list")));
    ASSERT_TRUE(list);
    ASSERT_TRUE(studio->waitUntil([&] { return list->topLevelItemCount() == 1; }));
    QWidget* view = studio->find(QStringLiteral("recordings-dialog"));
    // Focus must land on the list by itself.
    ASSERT_TRUE(studio->waitUntil([&] { return QApplication::focusWidget() == list; }));
    // Down selects the first recording, which enables export.
    QTest::keyClick(list, Qt::Key_Down);
    auto* exportMp3 = studio->find<QPushButton>(QStringLiteral("recordings-export"));
    ASSERT_TRUE(studio->waitUntil([&] { return exportMp3->isEnabled(); }));
    auto* chapters = studio->find<QListWidget>(QStringLiteral("recordings-chapters"));
    EXPECT_TRUE(chapters->findItems(QStringLiteral("John 3:16"), Qt::MatchContains).size() == 1);
    view->grab().save(e2e::StudioSession::outputFolder() + QStringLiteral("/recordings-view.png"));
    // At most eight Tabs to reach Export; if the tab order never gets there, the assertion below
    // fails.
    for (int tabs = 0; QApplication::focusWidget() != exportMp3 && tabs < 8; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), exportMp3);
    QTest::keyClick(exportMp3, Qt::Key_Space);
    const QString mp3 = audio.chopped(4) + QStringLiteral("mp3");
    // The export counts as done only when the .mp3 exists and its .part file is gone, within 60 s.
    ASSERT_TRUE(studio->waitUntil([&] { return QFile::exists(mp3) && !QFile::exists(mp3 + QStringLiteral(".part")); }, 60s));
    titles.clear();
    for (const auto& [at, title] : testsupport::playerChapters(mp3.toStdString())) titles.push_back(title);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "John 3:16"), titles.end());
    // Played on the headphones from the keyboard: Enter on the recording,
    // then Enter on a chapter jumps there; Space on Pause stops it.
    list->setFocus();
    // Return on the selected recording starts playback.
    QTest::keyClick(list, Qt::Key_Return);
    auto* play = studio->find<QPushButton>(QStringLiteral("recordings-play"));
    auto* position = studio->find<QSlider>(QStringLiteral("recordings-position"));
    ASSERT_TRUE(play && position);
    // A position past 300 ms shows that playback really moves, not just that the button text
    // changed.
    ASSERT_TRUE(studio->waitUntil([&] { return play->text() == "Pause" && position->value() > 300; }))
        << play->text().toStdString() << " at " << position->value();
    const int verseMs = verse.value(QStringLiteral("at_ms")).toInt();
    const auto verseRows = chapters->findItems(QStringLiteral("John 3:16"), Qt::MatchContains);
    ASSERT_EQ(verseRows.size(), 1);
    // Past the verse first, so that the jump has to bring it back.
    ASSERT_TRUE(studio->waitUntil([&] { return position->value() >= verseMs + 1500; })) << "at " << position->value();
    chapters->setFocus();
    chapters->setCurrentItem(verseRows.first());
    QTest::keyClick(chapters, Qt::Key_Return);
    EXPECT_TRUE(studio->waitUntil([&] { return position->value() >= verseMs && position->value() < verseMs + 1500; }))
        << "at " << position->value() << ", the verse at " << verseMs;
    play->setFocus();
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_TRUE(studio->waitUntil([&] { return play->text() == "Play"; }));
    // The view may be deleted on close, so a null pointer counts as closed as well as a hidden
    // one.
    QPointer<QWidget> closing(view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(studio->waitUntil([&] { return !closing || !closing->isVisible(); }));
}

// The disk fills while on air (a file-size limit stands in for it): the
// recording stops with the sentence, and listeners notice nothing.
TEST_F(OnAirRecording, AFullDiskStopsTheRecordingAndTheBroadcastGoesOn) {
    // Read before the limit is set, while the probe can still reach the service normally.
    const std::string stream = studio->probe().firstStreamUuid();
    // Two seconds of recording first, so the file holds audio that must still decode afterwards.
    QTest::qWait(2000);
    const QString audio = onlyFile(studio->musicFolder(), QStringLiteral("opus"));
    ASSERT_FALSE(audio.isEmpty());
    // No file of this process may grow past a few more seconds of recording.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit limit = unlimited;
    // The limit is the file's current size plus 48 KiB and holds for every file this process
    // writes.
    limit.rlim_cur = static_cast<rlim_t>(QFileInfo(audio).size() + 48 * 1024);
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool said = studio->waitUntil(
        [&] { return recordingText->text() == "Recording stopped — the disk is full. The broadcast goes on."; }, 30s);
    // Restored before the assertion, because a failing ASSERT returns at once and would leave the
    // limit in place.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    ASSERT_TRUE(said) << recordingText->text().toStdString();
    studio->screenshot(QStringLiteral("recording-disk-full-1280x720.png"));

    // Still on air, and heard, for a while after.
    for (int n = 0; n < 12; ++n) {
        QTest::qWait(250);
        EXPECT_EQ(status->text(), kOnAir);
    }
    // The public listen state, as a listener's page would see it.
    const auto listen = studio->probe().listenState(stream);
    ASSERT_TRUE(listen);
    EXPECT_TRUE(listen->value("on_air", false));
    // What was written before the disk filled plays.
    EXPECT_GT(testsupport::decodedSeconds(audio.toStdString()), 2.0);

    // Room made, REC off and on again from the keyboard: a new file starts.
    auto* rec = studio->find<QAbstractButton>(QStringLiteral("rec"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->accessibleName(), "REC — record what listeners hear");
    rec->setFocus();
    // First Space turns REC off; the second, after it shows unchecked, turns it on again.
    QTest::keyClick(rec, Qt::Key_Space);
    ASSERT_TRUE(studio->waitUntil([&] { return !rec->isChecked(); }));
    QTest::keyClick(rec, Qt::Key_Space);
    ASSERT_TRUE(studio->waitUntil([&] { return recordingText->text().startsWith(QStringLiteral("Recording ")); }))
        << recordingText->text().toStdString();
    EXPECT_TRUE(rec->isChecked());
    QStringList files;
    QDirIterator it(studio->musicFolder(), {QStringLiteral("*.opus")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // The truncated file plus the new one.
    EXPECT_EQ(files.size(), 2) << files.join(u' ').toStdString();
}
