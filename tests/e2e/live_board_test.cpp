// The live board end to end: the operator types a verse, writes and cues a
// song and steps its slides in the advance workspace on a real display; a
// listener's page in a real browser follows, and the run keeps screenshots.
// The workspace stands in its own window until the console hosts it.

#include "app/console/church_live_board_state.h"
#include "app/console/song_panel_state.h"
#include "app/panels/advance_panel.h"
#include "app/panels/church_live_board.h"
#include "app/panels/song_panel.h"
#include "app/services/api_client.h"
#include "app/theme.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"
#include "tests/support/async.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The workspace area of the console at a window size: inset 20 at the sides.
class Workspace {
public:
    Workspace(ApiClient& api, const QString& stream) {
        StudioTheme::apply(window_);
        auto* area = new QVBoxLayout(&window_);
        area->setContentsMargins(20, 8, 20, 20);
        advance_ = new AdvancePanel({true, stream, nullptr, &api}, &window_);
        area->addWidget(advance_);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    template <class W = QWidget>
    W* find(const char* name) const {
        return window_.findChild<W*>(QString::fromLatin1(name));
    }
    QLabel* status(const char* name) const { return find<QLabel>(name); }
    void resize(QSize size) {
        window_.resize(size);
        testsupport::waitUntil([&] { return window_.size() == size; }, 2s);
    }
    void screenshot(const QString& name) {
        window_.grab().save(e2e::StudioSession::outputFolder() + QLatin1Char('/') + name);
    }
    SongPanel& songs() const { return *advance_->liveBoard()->songPanel(); }
    // The browser's waits block this thread's event loop: let the studio's
    // request finish first.
    bool songSettles(const QString& status) {
        return testsupport::waitUntil([&] {
            return !songs().state().busy() && find<QLabel>("songStatus")->text() == status;
        });
    }

private:
    QWidget window_;
    AdvancePanel* advance_;
};

std::string boardText(devservice::testing::HeadlessBrowser& page) {
    return page.evaluate("document.getElementById('board-text').textContent").get<std::string>();
}

}  // namespace

TEST(E2eLiveBoard, AVerseThenASongAndItsSlidesReachTheListenPage) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    ApiClient api(studio.service().baseUrl());
    api.token = testsupport::await(api.login(testsupport::DevServiceProcess::kDemoEmail,
                                             testsupport::DevServiceProcess::kDemoPassword))
                    .token;
    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());
    devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
    ASSERT_TRUE(page.started());

    Workspace workspace(api, QString::fromStdString(stream));
    workspace.resize({1280, 720});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return workspace.status("scriptureStatus")->text() == "No scripture on listen"; }));

    // A verse typed the short way, shown with Enter.
    QLineEdit* entry = workspace.find<QLineEdit>("scriptureEntry");
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("jn3:16"));
    EXPECT_EQ(entry->text(), "John 3:16");
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return workspace.status("scriptureStatus")->text() == "Showing John 3:16 on listen";
    }));
    EXPECT_TRUE(
        page.waitFor("document.getElementById('board-text').textContent.startsWith('For God so "
                     "loved the world')",
                     20s));
    workspace.screenshot(QStringLiteral("live-board-verse-1280x720.png"));
    workspace.resize({1920, 1080});
    workspace.screenshot(QStringLiteral("live-board-verse-1920x1080.png"));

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
    ASSERT_TRUE(testsupport::waitUntil([&] { return workspace.songs().cards().size() == 1; }));
    EXPECT_EQ(workspace.status("songStatus")->text(), "Song saved");

    QTest::mouseClick(workspace.songs().cards().first()->findChild<QPushButton*>("songGoLive"),
                      Qt::LeftButton);
    ASSERT_TRUE(workspace.songSettles(QStringLiteral("Showing “Be Thou My Vision” · slide 1/2")));
    EXPECT_EQ(workspace.status("scriptureStatus")->text(), "No scripture on listen");
    EXPECT_TRUE(page.waitFor(
        "document.getElementById('board-text').textContent === 'Be Thou my vision, O Lord of my "
        "heart'",
        20s))
        << boardText(page);

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return workspace.find<QPushButton>("songNext")->isEnabled(); }));
    QTest::mouseClick(workspace.find<QPushButton>("songNext"), Qt::LeftButton);
    ASSERT_TRUE(workspace.songSettles(QStringLiteral("Showing “Be Thou My Vision” · slide 2/2")));
    EXPECT_TRUE(page.waitFor(
        "document.getElementById('board-text').textContent === 'Naught be all else to me, save that "
        "Thou art'",
        20s))
        << boardText(page);
    workspace.screenshot(QStringLiteral("live-board-song-1920x1080.png"));
    workspace.resize({1280, 720});
    workspace.screenshot(QStringLiteral("live-board-song-1280x720.png"));
}
