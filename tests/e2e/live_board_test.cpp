// The live board end to end: in the console's advance workspace on a real
// display the operator types a verse, writes and cues a song and steps its
// slides; a listener's page in a real browser follows, and the run keeps
// screenshots.

#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The console's advance workspace, by the names its controls carry: the
// studio's own classes live in the app library, out of this test's reach.
class Workspace {
public:
    explicit Workspace(e2e::StudioSession& studio) : studio_(studio) {}

    template <class W = QWidget>
    W* find(const char* name) const {
        return studio_.find<W>(QString::fromLatin1(name));
    }
    QLabel* status(const char* name) const { return find<QLabel>(name); }
    QList<QPushButton*> songCues() const {
        return studio_.window().findChildren<QPushButton*>(QStringLiteral("songGoLive"));
    }
    // The browser's waits block this thread's event loop: let the studio's
    // request finish first (the song controls come back when it has).
    bool songSettles(const QString& status) {
        return studio_.waitUntil([&] {
            return find<QPushButton>("songNew")->isEnabled() &&
                   find<QLabel>("songStatus")->text() == status;
        });
    }

private:
    e2e::StudioSession& studio_;
};

std::string boardText(devservice::testing::HeadlessBrowser& page) {
    return page.evaluate("document.getElementById('board-text').textContent").get<std::string>();
}

}  // namespace

TEST(E2eLiveBoard, AVerseThenASongAndItsSlidesReachTheListenPage) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());
    devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
    ASSERT_TRUE(page.started());

    ASSERT_TRUE(studio.openAdvance());
    Workspace workspace(studio);
    ASSERT_TRUE(studio.waitUntil(
        [&] { return workspace.status("scriptureStatus")->text() == "No scripture on listen"; }));

    // A verse typed the short way, shown with Enter.
    QLineEdit* entry = workspace.find<QLineEdit>("scriptureEntry");
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("jn3:16"));
    EXPECT_EQ(entry->text(), "John 3:16");
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(studio.waitUntil([&] {
        return workspace.status("scriptureStatus")->text() == "Showing John 3:16 on listen";
    }));
    EXPECT_TRUE(
        page.waitFor("document.getElementById('board-text').textContent.startsWith('For God so "
                     "loved the world')",
                     20s));
    studio.screenshot(QStringLiteral("live-board-verse-1280x720.png"));
    studio.resize({1920, 1080});
    studio.screenshot(QStringLiteral("live-board-verse-1920x1080.png"));

    // A song written in the form, cued, then stepped.
    QTest::mouseClick(workspace.find<QPushButton>("songNew"), Qt::LeftButton);
    QTest::keyClicks(workspace.find<QLineEdit>("songTitle"), QStringLiteral("Be Thou My Vision"));
    auto* lyrics = workspace.find<QPlainTextEdit>("songLyrics");
    lyrics->setFocus();
    QTest::keyClicks(lyrics, QStringLiteral("Be Thou my vision, O Lord of my heart"));
    QTest::keyClick(lyrics, Qt::Key_Return);
    QTest::keyClick(lyrics, Qt::Key_Return);
    QTest::keyClicks(lyrics, QStringLiteral("Naught be all else to me, save that Thou art"));
    QTest::mouseClick(workspace.find<QPushButton>("songSave"), Qt::LeftButton);
    ASSERT_TRUE(studio.waitUntil([&] { return workspace.songCues().size() == 1; }));
    EXPECT_EQ(workspace.status("songStatus")->text(), "Song saved");

    QTest::mouseClick(workspace.songCues().first(),
                      Qt::LeftButton);
    ASSERT_TRUE(workspace.songSettles(QStringLiteral("Showing “Be Thou My Vision” · slide 1/2")));
    EXPECT_EQ(workspace.status("scriptureStatus")->text(), "No scripture on listen");
    EXPECT_TRUE(page.waitFor(
        "document.getElementById('board-text').textContent === 'Be Thou my vision, O Lord of my "
        "heart'",
        20s))
        << boardText(page);

    ASSERT_TRUE(studio.waitUntil(
        [&] { return workspace.find<QPushButton>("songNext")->isEnabled(); }));
    QTest::mouseClick(workspace.find<QPushButton>("songNext"), Qt::LeftButton);
    ASSERT_TRUE(workspace.songSettles(QStringLiteral("Showing “Be Thou My Vision” · slide 2/2")));
    EXPECT_TRUE(page.waitFor(
        "document.getElementById('board-text').textContent === 'Naught be all else to me, save that "
        "Thou art'",
        20s))
        << boardText(page);
    studio.screenshot(QStringLiteral("live-board-song-1920x1080.png"));
    studio.resize({1280, 720});
    studio.screenshot(QStringLiteral("live-board-song-1280x720.png"));
}
