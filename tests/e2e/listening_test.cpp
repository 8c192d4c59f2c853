// Scripture listening end to end: a spoken reference played as the
// microphone reaches the real recognizer of the studio's plug-ins, the
// scripture panel offers it, and after the offer's delay a listener's page in
// a real browser shows the verse. The advance workspace stands in its own
// window until the console hosts it.

#include "app/console/scripture_listening.h"
#include "app/panels/advance_panel.h"
#include "app/panels/scripture_transcript.h"
#include "app/services/api_client.h"
#include "app/theme.h"
#include "engine/engine.h"
#include "engine/facilities/speech_recognizer.h"
#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"
#include "tests/plugins/speech_clips.h"
#include "tests/support/async.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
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
    auto recognizer = studio.window().engine()->facilities().get<engine::SpeechRecognizer>();
    ASSERT_TRUE(recognizer) << "the studio registered no speech recognizer";

    ApiClient api(studio.service().baseUrl());
    api.token = testsupport::await(api.login(testsupport::DevServiceProcess::kDemoEmail,
                                             testsupport::DevServiceProcess::kDemoPassword))
                    .token;
    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());
    devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
    ASSERT_TRUE(page.started());

    QWidget window;
    StudioTheme::apply(window);
    auto* area = new QVBoxLayout(&window);
    area->setContentsMargins(20, 8, 20, 20);
    AdvancePanel::Inputs inputs{true, QString::fromStdString(stream), nullptr, &api};
    inputs.recognizer = recognizer;
    area->addWidget(new AdvancePanel(inputs, &window));
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* status = window.findChild<QLabel*>(QStringLiteral("scriptureStatus"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return status->text() == "No scripture on listen"; }));

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("scriptureListen")),
                      Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return status->text() == ScriptureListening::kListeningStatus; }, 30s))
        << status->text().toStdString();

    auto* transcript =
        window.findChild<ScriptureTranscript*>(QStringLiteral("scriptureTranscript"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return status->text() == "Heard: John 3:16"; }, 60s))
        << status->text().toStdString() << " after hearing "
        << transcript->heard().words.toStdString();
    QElapsedTimer offered;
    offered.start();
    auto* confirm = window.findChild<QWidget*>(QStringLiteral("scriptureConfirm"));
    EXPECT_TRUE(confirm->isVisible());
    window.grab().save(e2e::StudioSession::outputFolder() + "/listening-offer-1280x720.png");

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return status->text() == "Showing John 3:16 on listen"; }, 20s))
        << status->text().toStdString();
    EXPECT_GE(offered.elapsed(), 1150);  // the operator had the offer's delay to refuse it
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_TRUE(
        page.waitFor("document.getElementById('board-text').textContent.startsWith('For God so "
                     "loved the world')",
                     20s));
    window.grab().save(e2e::StudioSession::outputFolder() + "/listening-shown-1280x720.png");

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("scriptureListen")),
                      Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return status->text() == "Showing John 3:16 on listen" && !transcript->isVisible();
    }));
}
