// The advance workspace's gallery and the studio tour in the real console:
// a photo posted while the event is paused reaches a listener's page and goes
// again once the operator confirms; the tour walks its twelve steps with a
// screenshot of each; the NDI panel reaches the host's NDI service.

#include "app/services/api_client.h"
#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"
#include "tests/support/async.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The tour's labels of the controls it points at, step by step.
const char* const kStepAnchors[] = {
    nullptr,        "tour-liveAdvance", "tour-broadcast", "tour-recording",
    "tour-mic",     "tour-playlist",    "tour-master",    "tour-library",
    "tour-scripture", "tour-songs",     "tour-gallery",   "tour-button",
};

// Maps the widget's origin into its top-level window's coordinates, so rectangles of different
// widgets can be compared with each other and with the window's rect.
QRect inWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The shown control that carries the tour label `label`.
QWidget* anchored(e2e::StudioSession& studio, const char* label) {
    // Walks every descendant of the window and returns the first visible one whose tourAnchor
    // property equals the label; hidden widgets with the same label are skipped.
    for (QWidget* w : studio.window().findChildren<QWidget*>())
        if (w->isVisible() && w->property("tourAnchor").toString() == QLatin1String(label))
            return w;
    return nullptr;
}

// Lets the layout and the tour's measuring run before a look is taken.
void settle(e2e::StudioSession& studio) {
    // The predicate never holds, so each call waits out the full 250 ms.
    studio.waitUntil([] { return false; }, 250ms);
}

QString text(e2e::StudioSession& studio, const QString& name) {
    auto* label = studio.find<QLabel>(name);
    // A missing label yields "(not shown)", which no expected text equals, so the failure message
    // shows the absence.
    return label ? label->text() : QStringLiteral("(not shown)");
}

bool enabled(e2e::StudioSession& studio, const QString& name) {
    QWidget* w = studio.find(name);
    // A widget that is not found counts as disabled.
    return w && w->isEnabled();
}

}  // namespace

TEST(E2eGalleryTour, APhotoPostedWhilePausedReachesTheListenPageAndGoesAfterConfirmation) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());

    // No event yet: posting is refused by the buttons themselves.
    ASSERT_TRUE(studio.signIn());
    // The tour is dismissed here because the twelve-step test covers it separately.
    ASSERT_TRUE(studio.skipTour());
    ASSERT_TRUE(studio.click(QStringLiteral("studio-mode-advance")));
    ASSERT_TRUE(studio.waitFor(QStringLiteral("gallery-section")));
    // With no event, photo and reel posting is off while the background control stays usable.
    EXPECT_FALSE(enabled(studio, QStringLiteral("gallery-photo")));
    EXPECT_FALSE(enabled(studio, QStringLiteral("gallery-reel")));
    EXPECT_TRUE(enabled(studio, QStringLiteral("gallery-background")));
    EXPECT_EQ(text(studio, QStringLiteral("gallery-empty")), "Go live to post photos and reels.");
    settle(studio);
    // Checked after settling, so a late switch of the workspace back to Live would be caught.
    EXPECT_TRUE(studio.find(QStringLiteral("gallery-section")))
        << "the workspace went back to Live";
    studio.screenshot(QStringLiteral("gallery-no-event-1280x720.png"));

    // A second device goes live and pauses: the event stays open.
    ApiClient api(studio.service().baseUrl());
    // A separate ApiClient acts as the second device and signs in with the demo account.
    api.token = testsupport::await(api.login(testsupport::DevServiceProcess::kDemoEmail,
                                             testsupport::DevServiceProcess::kDemoPassword))
                    .token;
    const QString uuid = QString::fromStdString(stream);
    testsupport::await(api.goLive(uuid));
    // Pausing keeps the event open, which is what enables posting in the console later.
    testsupport::await(api.pauseStream(uuid));

    // Signed in again, the console holds the paused event; the finished tour
    // does not come back by itself.
    ASSERT_TRUE(studio.click(QStringLiteral("sign-out")));
    ASSERT_TRUE(studio.signIn());
    ASSERT_TRUE(studio.waitFor(QStringLiteral("go-live")));
    ASSERT_TRUE(studio.click(QStringLiteral("studio-mode-advance")));
    ASSERT_TRUE(studio.waitUntil([&] { return enabled(studio, QStringLiteral("gallery-photo")); }));
    // No callout appears, so the tour completed earlier stays finished.
    EXPECT_FALSE(studio.find(QStringLiteral("studio-tour-callout")));
    EXPECT_EQ(text(studio, QStringLiteral("gallery-empty")), "No photos or reels yet.");

    QTemporaryDir dir;
    // A solid 1200 by 900 image saved as JPEG gives a real photo file to upload.
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(QColor(0x2d, 0x6a, 0x4f));
    const QString path = dir.filePath(QStringLiteral("choir.jpg"));
    ASSERT_TRUE(photo.save(path, "JPEG"));
    ASSERT_TRUE(studio.click(QStringLiteral("gallery-photo")));
    ASSERT_TRUE(studio.pickFile(path));
    // The post counts as done once a tile with a remove button exists and the photo button is
    // enabled again.
    ASSERT_TRUE(studio.waitFor(QStringLiteral("gallery-tile-remove")));
    ASSERT_TRUE(studio.waitUntil([&] { return enabled(studio, QStringLiteral("gallery-photo")); }));
    settle(studio);
    studio.screenshot(QStringLiteral("gallery-photo-posted-1280x720.png"));

    const auto items = [&] {
        const auto gallery = studio.probe().listenState(stream);
        // A missing listen state yields 99, which matches no expected count, so the mismatch is
        // plain.
        return gallery ? gallery->value("gallery", nlohmann::json::array()).size() : 99;
    };
    EXPECT_EQ(items(), 1u);
    {
        // The browser's waits hold this thread: the studio is idle meanwhile.
        devservice::testing::HeadlessBrowser page(studio.probe().listenUrl(stream));
        ASSERT_TRUE(page.started());
        // The listener page must show exactly one image in #gallery within 20 seconds.
        EXPECT_TRUE(page.waitFor("document.querySelectorAll('#gallery img').length === 1", 20s));
    }

    // Cancel keeps the photo; Remove takes it away.
    ASSERT_TRUE(studio.click(QStringLiteral("gallery-tile-remove")));
    ASSERT_TRUE(studio.waitFor(QStringLiteral("gallery-remove-cancel")));
    EXPECT_TRUE(studio.findByText(QStringLiteral("Remove this photo from the live gallery?")));
    // Cancel must leave both the tile and the single listen-state item in place.
    ASSERT_TRUE(studio.click(QStringLiteral("gallery-remove-cancel")));
    settle(studio);
    EXPECT_TRUE(studio.find(QStringLiteral("gallery-tile-remove")));
    EXPECT_EQ(items(), 1u);

    ASSERT_TRUE(studio.click(QStringLiteral("gallery-tile-remove")));
    ASSERT_TRUE(studio.waitFor(QStringLiteral("gallery-remove-confirm")));
    ASSERT_TRUE(studio.click(QStringLiteral("gallery-remove-confirm")));
    // After confirming, the tile disappears and the listen state's gallery becomes empty.
    ASSERT_TRUE(
        studio.waitUntil([&] { return !studio.find(QStringLiteral("gallery-tile-remove")); }));
    EXPECT_EQ(text(studio, QStringLiteral("gallery-empty")), "No photos or reels yet.");
    EXPECT_EQ(items(), 0u);
}

TEST(E2eGalleryTour, TheTourWalksItsTwelveStepsAt1280x720) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    ASSERT_TRUE(studio.signIn());
    ASSERT_TRUE(studio.waitFor(QStringLiteral("studio-tour-callout")));
    const QRect window = studio.window().rect();
    // The positions checked below assume a 1280 by 720 window, so any other size stops the test.
    ASSERT_EQ(window.size(), QSize(1280, 720));

    // Steps are counted from 0 here; the counter text and screenshot names use step + 1.
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        const QString counter = QStringLiteral("%1 / 12").arg(step + 1);
        ASSERT_TRUE(
            studio.waitUntil([&] { return text(studio, "studio-tour-counter") == counter; }));
        // kStepAnchors[0] is null, so the first step points at no control and its card is centred.
        const char* label = kStepAnchors[step];
        QWidget* control = nullptr;
        if (label) {
            // Assigning inside the predicate keeps the found widget for the geometry checks below.
            ASSERT_TRUE(studio.waitUntil([&] { return (control = anchored(studio, label)); }))
                << label << " is not on screen";
        }
        settle(studio);

        QWidget* callout = studio.find(QStringLiteral("studio-tour-callout"));
        ASSERT_TRUE(callout);
        const QRect card = inWindow(callout);
        // The card must lie fully inside the window with a 16 px margin on every side.
        EXPECT_TRUE(window.adjusted(16, 16, -16, -16).contains(card))
            << card.x() << "," << card.y();
        QWidget* arrow = studio.find(QStringLiteral("studio-tour-arrow"));
        if (!label) {
            // For a card centred in 1280 by 720, this top-left means a card of 1280 − 2×440 = 400
            // by 720 − 2×242 = 236 pixels.
            EXPECT_EQ(card.topLeft(), QPoint(440, 242));  // centred
            EXPECT_FALSE(arrow);
        } else {
            const QRect target = inWindow(control);
            EXPECT_TRUE(window.intersects(target) && target.top() >= 0) << label;
            // The card must never cover the control it points at.
            EXPECT_FALSE(card.intersects(target)) << label;
            ASSERT_TRUE(arrow);
            // The arrow sits in the gap between the card and its control.
            const QRect tip = inWindow(arrow);
            // The arrow must touch the card within 1 px and lie within 20 px of the target
            // control.
            EXPECT_TRUE(card.adjusted(-1, -1, 1, 1).intersects(tip)) << label;
            EXPECT_TRUE(target.adjusted(-20, -20, 20, 20).intersects(tip)) << label;
        }
        // Indices 8 to 10 (scripture, songs, gallery) sit in the Advance workspace, the only steps
        // where the gallery section is shown.
        const bool advance = step >= 8 && step <= 10;
        EXPECT_EQ(studio.find(QStringLiteral("gallery-section")) != nullptr, advance);
        studio.screenshot(
            QStringLiteral("tour-step-%1-1280x720.png").arg(step + 1, 2, 10, QChar('0')));

        auto* next = studio.find<QAbstractButton>(QStringLiteral("studio-tour-next"));
        ASSERT_TRUE(next);
        // Only the last step (index 11) labels the button Done, and Back appears from the second
        // step on.
        EXPECT_EQ(next->text(), step == 11 ? "Done" : "Next");
        EXPECT_EQ(studio.find(QStringLiteral("studio-tour-back")) != nullptr, step > 0);
        ASSERT_TRUE(studio.click(QStringLiteral("studio-tour-next")));
    }
    // After Done, the callout closes and the console returns to Live, shown by the broadcast bar.
    ASSERT_TRUE(
        studio.waitUntil([&] { return !studio.find(QStringLiteral("studio-tour-callout")); }));
    EXPECT_TRUE(studio.find(QStringLiteral("broadcast-bar")));  // back on Live
}

TEST(E2eGalleryTour, TheNdiPanelInTheConsoleReachesTheHostsNdiService) {
    // The studio starts with an NDI runtime path from the NDI_STANDIN build define and a source
    // list that names STAGE-PC (Slides).
    e2e::StudioSession studio({.environment = {
                                   {"VELTRANE_NDI_RUNTIME", QStringLiteral(NDI_STANDIN)},
                                   {"VELTRANE_NDI_STANDIN_SOURCES", "STAGE-PC (Slides)|slides"},
                               }});
    ASSERT_TRUE(studio.signIn());
    ASSERT_TRUE(studio.skipTour());
    ASSERT_TRUE(studio.click(QStringLiteral("studio-mode-advance")));
    const bool listed = studio.waitUntil([&] {
        return studio.findByText(QStringLiteral("STAGE-PC (Slides)")) != nullptr;
    });
    // If the source never appears, the install hint's text is printed with the failure.
    ASSERT_TRUE(listed) << text(studio, QStringLiteral("ndiInstallHint")).toStdString();
    ASSERT_TRUE(studio.clickText(QStringLiteral("STAGE-PC (Slides)")));
    EXPECT_TRUE(studio.waitUntil([&] {
        return text(studio, QStringLiteral("ndiStatus")).startsWith("Receiving STAGE-PC (Slides)");
    })) << text(studio, QStringLiteral("ndiStatus")).toStdString();
    auto* board = studio.find<QScrollArea>(QStringLiteral("liveBoardScroll"));
    ASSERT_TRUE(board);
    // Scrolls the live board until the NDI panel is in view before the screenshot is taken.
    board->ensureWidgetVisible(studio.find(QStringLiteral("ndiPanel")), 0, 0);
    settle(studio);
    studio.screenshot(QStringLiteral("ndi-in-console-1280x720.png"));
}
