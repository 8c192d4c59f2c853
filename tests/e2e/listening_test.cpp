// Scripture listening end to end: a spoken reference played as the
// microphone reaches the real recognizer of the studio's plug-ins, the
// scripture panel offers it, and after the offer's delay a listener's page in
// a real browser shows the verse.

#include "app/console/scripture_listening.h"
#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"
#include "tests/plugins/speech_clips.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The clip played in real time, as a microphone delivers it.
QString microphonePlaying(const QString& clip) {
    return QStringLiteral(
               "filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample ! "
               "identity sync=true")
        .arg(clip);
}

}  // namespace

TEST(E2eListening, ASpokenReferenceIsOfferedThenShownOnTheListenPage) {
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("john316.wav"));
    ASSERT_TRUE(testsupport::writeFliteClip(
        clip, {"Good morning everyone and welcome to our service today.",
               "John chapter three verse sixteen."}));
    e2e::StudioSession studio(
        {.environment = {{QStringLiteral("VELTRANE_MIC_PIPELINE"), microphonePlaying(clip)}}});
    ASSERT_TRUE(studio.service().running());
    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());
    devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
    ASSERT_TRUE(page.started());

    ASSERT_TRUE(studio.openAdvance());
    auto* status = studio.find<QLabel>(QStringLiteral("scriptureStatus"));
    ASSERT_TRUE(status);
    ASSERT_TRUE(studio.waitUntil([&] { return status->text() == "No scripture on listen"; }));

    ASSERT_TRUE(studio.click(QStringLiteral("scriptureListen")));
    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text() == ScriptureListening::kListeningStatus; }, 30s))
        << status->text().toStdString();

    // The studio's classes live in the app library: the transcript is read as a widget.
    auto* transcript = studio.window().findChild<QWidget*>(QStringLiteral("scriptureTranscript"));
    ASSERT_TRUE(transcript);
    ASSERT_TRUE(studio.waitUntil([&] { return status->text() == "Heard: John 3:16"; }, 60s))
        << status->text().toStdString() << " after hearing "
        << transcript->accessibleDescription().toStdString();
    QElapsedTimer offered;
    offered.start();
    auto* confirm = studio.find(QStringLiteral("scriptureConfirm"));
    EXPECT_TRUE(confirm->isVisible());
    studio.screenshot(QStringLiteral("listening-offer-1280x720.png"));

    ASSERT_TRUE(studio.waitUntil(
        [&] { return status->text() == "Showing John 3:16 on listen"; }, 20s))
        << status->text().toStdString();
    EXPECT_GE(offered.elapsed(), 1150);  // the operator had the offer's delay to refuse it
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(
        page.waitFor("document.getElementById('board-text').textContent.startsWith('For God so "
                     "loved the world')",
                     20s));
    studio.screenshot(QStringLiteral("listening-shown-1280x720.png"));

    ASSERT_TRUE(studio.click(QStringLiteral("scriptureListen")));
    EXPECT_TRUE(studio.waitUntil([&] {
        return status->text() == "Showing John 3:16 on listen" && !transcript->isVisible();
    }));
}
