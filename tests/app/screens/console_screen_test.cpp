// The console screen on a scripted service and a fake mixer engine: it draws
// the state, hands actions on, and keeps open drop-downs open while meters move.

#include "app/console/console_state.h"
#include "app/panels/bars/broadcast_bar.h"
#include "app/panels/bars/recording_line.h"
#include "app/panels/bars/studio_mode.h"
#include "app/panels/bars/top_bar.h"
#include "app/panels/board/advance_panel.h"
#include "app/panels/chassis/console_chassis.h"
#include "app/panels/chassis/strip.h"
#include "app/panels/chassis/strip_footers.h"
#include "app/panels/gallery/gallery_hover_tile.h"
#include "app/panels/gallery/gallery_lightbox.h"
#include "app/panels/gallery/gallery_section.h"
#include "app/panels/library/mixer_panel.h"
#include "app/panels/meters/meter_clock.h"
#include "app/panels/tour/studio_tour_overlay.h"
#include "app/screens/console_screen.h"
#include "tests/app/console/console_fixture.h"
#include "tests/support/dialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using consoletest::streamJson;
using testsupport::waitUntil;

namespace {

// Fixture that builds a ConsoleScreen on the scripted responses and the fake engine from
// ConsoleFixture. The unique_ptr lets a test destroy the console part-way through and check what
// goes with it.
struct Screen : consoletest::ConsoleFixture {
    std::unique_ptr<ConsoleScreen> screen;

    // The gallery JSON defaults to an empty list, and tests pass their own to seed tiles. The
    // function returns only once both the go-live button is enabled and the tour is showing, so
    // every caller starts with the tour over the console.
    void open(const std::string& gallery = R"({"images":[]})") {
        home({streamJson("s1", "Sunday"), streamJson("s2", "Midweek")},
             R"("can_broadcast":true,"organization":{"name":"Grace","slug":"grace","channel_url":"http://c/grace"})");
        quietStream("s1");
        answer("GET", "/streams/s1/gallery", 200, gallery);
        // Every answer is registered before the screen exists, so the requests it makes on
        // construction find them.
        screen = std::make_unique<ConsoleScreen>(dependencies(), QString());
        screen->resize(1280, 720);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->broadcastBar()->mainButton()->isEnabled(); }));
        ASSERT_TRUE(waitUntil([&] { return screen->state().fields().tourVisible; }));  // start-up is over
    }
    // Uses the skip button's object name. It waits for the tour to be gone and for the top bar to
    // take input again, because the top bar stays disabled while the tour is up.
    void skipTour() {
        screen->tour()->findChild<QPushButton*>("studio-tour-skip")->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->tour() && screen->topBar()->isEnabled(); }));
    }
    // The meters have moved to the burst's last levels and stopped: every
    // frame it caused is drawn.
    static bool metersDrewTheBurst() {
        // The meters run on one shared MeterClock; once it stops, no frame of the burst is left to
        // draw. The result is false on timeout, so callers wrap it in ASSERT_TRUE.
        return testsupport::waitUntil([] { return !MeterClock::shared().running(); });
    }
    // Sends count level messages straight from the fake engine with cycling values, so consecutive
    // reports differ and the meters keep moving. At i = 13 the values are master 0.3, mic 6/7,
    // momentary -27 LUFS and short-term -22 LUFS.
    void levelsBurst(int count) {
        for (int i = 0; i < count; ++i)
            engine->emitMessage({{"type", "levels"},
                                 {"master", (i % 10) / 10.0},
                                 {"mic", (i % 7) / 7.0},
                                 {"momentaryLufs", -30.0 + i % 10},
                                 {"shortTermLufs", -25.0 + i % 5}});
    }
};

}  // namespace

// Starts from standby, goes live through the bar, then copies the listen link. The link's tooltip
// is the organization's channel_url.
TEST_F(Screen, DrawsTheStateAndGoesLiveFromTheBar) {
    open();
    skipTour();
    EXPECT_EQ(screen->statusLine()->text(), "Standby — mixer armed. Queue tracks, then go live.");
    EXPECT_EQ(screen->broadcastBar()->link()->toolTip(), "http://c/grace");
    // The go-live answer is scripted before the click, so the POST the button sends finds it.
    answer("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"}})");
    screen->broadcastBar()->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->broadcastBar()->mainButton()->text() == "On air"; }));
    EXPECT_EQ(screen->statusLine()->text(), "On air — mic + playlist mix publishing.");
    EXPECT_EQ(screen->topBar()->pillText()->text(), "ON AIR");
    // The stream picker is expected to be disabled while on air, so the stream cannot be switched
    // during a broadcast.
    EXPECT_FALSE(screen->topBar()->streamPicker()->isEnabled());
    // Everything on air still fits the smallest window we support.
    EXPECT_LE(screen->minimumSizeHint().width(), 1280);

    screen->broadcastBar()->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->notice()->isVisible(); }));
    EXPECT_EQ(screen->notice()->text(), "Listen link copied");

    // The error line replaces the status line, in red.
    screen->state().onMixer();
    // The engine's error message text is shown verbatim in the status line.
    engine->emitMessage({{"type", "error"}, {"message", "Output device lost"}});
    EXPECT_EQ(screen->statusLine()->text(), "Output device lost");
}

// An open combo-box popup and an open menu must each survive 60 level reports.
TEST_F(Screen, OpenDropDownsSurviveABurstOfLevelReports) {
    open();
    skipTour();
    QComboBox* headphones = screen->chassis()->masterFooter()->outputs();
    ASSERT_TRUE(headphones->isEnabled());
    headphones->showPopup();
    // The test waits for the popup to show before the burst, so the later check tests that it
    // survives rather than that it opened.
    ASSERT_TRUE(waitUntil([&] { return headphones->view()->isVisible(); }));
    levelsBurst(60);
    ASSERT_TRUE(metersDrewTheBurst());
    EXPECT_TRUE(headphones->view()->isVisible());
    headphones->hidePopup();

    QMenu* menu = screen->chassis()->micFooter()->menu();
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    // QList<QAction*> equality compares pointers, so a menu rebuilt with the same texts would
    // still fail the comparison below.
    const auto actions = menu->actions();
    levelsBurst(60);
    // A mixer notification that changes nothing the menu lists leaves it alone too.
    engine->emitMessage({{"type", "status"}, {"message", "Native mixer ready"}});
    ASSERT_TRUE(metersDrewTheBurst());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions(), actions);
    menu->hide();
}

// Counts paint events on the chassis. It checks that level reports neither emit
// ConsoleState::changed nor redraw the chassis beyond one stray paint.
TEST_F(Screen, LevelReportsRepaintOnlyTheMeters) {
    open();
    int chassisPaints = 0;
    // The local filter only counts Paint events and returns false, so the chassis still paints
    // normally. count must be set before the filter is installed.
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &chassisPaints;
    screen->chassis()->installEventFilter(&counter);
    // Whatever start-up left to lay out, draw and animate (a pad's fade to
    // its first state) is done before counting: the chassis has gone quiet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Tries up to 20 windows of 200 ms, at most four seconds, and stops at the first window with
    // no chassis paint. If no window is quiet, the assertion below fails.
    for (int i = 0; i < 20; ++i) {
        chassisPaints = 0;
        QTest::qWait(200);
        if (chassisPaints == 0) break;
    }
    ASSERT_EQ(chassisPaints, 0);
    // The spy is created only after the quiet period, so it records changes caused by the burst
    // alone.
    QSignalSpy changes(&screen->state(), &ConsoleState::changed);
    levelsBurst(20);
    ASSERT_TRUE(metersDrewTheBurst());
    EXPECT_EQ(changes.size(), 0);
    // Sixty frames of meters; the chassis behind them is not redrawn for them.
    EXPECT_LE(chassisPaints, 1);
}

namespace {

// Dialogs and the lightbox are separate top-level windows, so findChild on the screen cannot reach
// them. This returns the first visible top-level with the given object name, or nullptr.
QWidget* shownTopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

}  // namespace

// Walks the tour across workspaces and then checks that skipping it is remembered.
TEST_F(Screen, TheTourCoversTheConsoleSwitchesWorkspacesAndStaysAwayOnceSkipped) {
    open();
    StudioTutorialOverlay* tour = screen->tour();
    ASSERT_TRUE(tour);
    // The overlay must cover exactly the screen's own rectangle.
    ASSERT_TRUE(waitUntil([&] { return tour->isVisible() && tour->geometry() == screen->rect(); }));

    tour->goTo(10);  // the gallery, on AI & Advance
    ASSERT_TRUE(waitUntil([&] { return screen->gallerySection() && tour->localHole(); }));
    EXPECT_EQ(screen->state().fields().workspace, StudioWorkspace::Advance);
    GallerySection* section = screen->gallerySection();
    // The hole is compared in the overlay's local coordinates: the section's origin is mapped to
    // global, then back into the tour.
    EXPECT_EQ(*tour->localHole(),
              QRectF(tour->mapFromGlobal(section->mapToGlobal(QPoint(0, 0))), section->size()));
    tour->goTo(11);
    // Step 11 returns to Live, and the gallery section no longer exists there.
    EXPECT_EQ(screen->state().fields().workspace, StudioWorkspace::Live);
    EXPECT_FALSE(screen->gallerySection());

    tour->findChild<QPushButton*>("studio-tour-skip")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->tour(); }));
    // Skipping stores true under the tutorial key in the fake preferences.
    EXPECT_EQ(preferences->bools.value(StudioTutorialStore::kKey), true);
    // With that flag stored, asking for the tour again leaves it hidden.
    testsupport::await(screen->state().maybeShowTour());
    EXPECT_FALSE(screen->state().fields().tourVisible);
}

// Each screen has its own anchors: a second console does not take the first's.
TEST_F(Screen, EveryTourAnchorIsOnItsControlOfThisScreen) {
    open();
    // Reads the dynamic tourAnchor property. A control without it yields an empty string, which
    // fails the comparisons.
    const auto anchorOf = [](const QObject* control) { return control->property("tourAnchor").toString(); };
    // findChild searches only under this screen, so each anchor is checked on this console's own
    // controls.
    TopBar* bar = screen->findChild<TopBar*>();
    ConsoleChassis* chassis = screen->findChild<ConsoleChassis*>();
    ASSERT_TRUE(bar && chassis);
    EXPECT_EQ(anchorOf(bar->switcher()), "tour-liveAdvance");
    EXPECT_EQ(anchorOf(bar->tourButton()), "tour-button");
    EXPECT_EQ(anchorOf(screen->broadcastBar()), "tour-broadcast");
    EXPECT_EQ(anchorOf(screen->findChild<RecordingLine*>()), "tour-recording");
    EXPECT_EQ(anchorOf(chassis->micStrip()), "tour-mic");
    EXPECT_EQ(anchorOf(chassis->playlistStrip()), "tour-playlist");
    EXPECT_EQ(anchorOf(chassis->masterStrip()), "tour-master");
    EXPECT_EQ(anchorOf(screen->findChild<MixerPanel*>()), "tour-library");

    StudioTutorialOverlay* tour = screen->tour();
    ASSERT_TRUE(tour);
    tour->goTo(10);  // the gallery, on AI & Advance
    ASSERT_TRUE(waitUntil([&] { return screen->gallerySection() && tour->localHole(); }));
    // The gallery section exists only on the Advance workspace, so its anchor is checked after
    // step 10 has switched there.
    EXPECT_EQ(anchorOf(screen->gallerySection()), "tour-gallery");

    // Another top bar built elsewhere takes nothing from this screen's tour.
    TopBar stray{QString()};
    tour->goTo(1);  // the workspace cards
    // Waiting for the gallery section to disappear confirms the tour has left Advance before the
    // new hole is read.
    ASSERT_TRUE(waitUntil([&] { return !screen->gallerySection() && tour->localHole(); }));
    EXPECT_EQ(*tour->localHole(), QRectF(tour->mapFromGlobal(bar->switcher()->mapToGlobal(QPoint(0, 0))),
                                         bar->switcher()->size()));
}

// Seeds one gallery image, opens Advance, then exercises the removal question and the lightbox.
TEST_F(Screen, TheAdvanceWorkspaceHoldsTheGalleryOfTheState) {
    open(R"({"images":[{"id":5,"url":"","type":"image","caption":"Choir"}]})");
    // The tour is finished first, so nothing is laid over the console while the gallery is driven.
    testsupport::await(screen->state().finishTour());
    screen->state().setWorkspace(StudioWorkspace::Advance);
    GallerySection* section = screen->gallerySection();
    ASSERT_TRUE(section);
    EXPECT_TRUE(screen->advancePanel()->galleryArea()->isAncestorOf(section));
    EXPECT_FALSE(section->findChild<QPushButton*>("gallery-photo")->isEnabled());  // no event
    GalleryHoverTile* tile = section->findChild<GalleryHoverTile*>();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->item().id(), 5);

    // Removing asks first; Cancel sends nothing. The answers arrive through
    // the event loop, as a person's click does.
    tile->findChild<QToolButton*>("gallery-tile-remove")->click();
    QWidget* question = nullptr;
    // The assignment inside the lambda keeps the dialog that was found for the title check. The
    // extra parentheses mark the assignment as intended.
    ASSERT_TRUE(waitUntil([&] { return (question = shownTopLevel("gallery-remove-dialog")); }));
    EXPECT_EQ(question->windowTitle(), "Remove photo?");
    testsupport::answerDialog("gallery-remove-dialog", "Cancel");
    ASSERT_TRUE(waitUntil([&] { return !shownTopLevel("gallery-remove-dialog"); }));
    // A short pause gives any request caused by Cancel time to be recorded before the paths are
    // scanned.
    QTest::qWait(50);
    // rfind("DELETE", 0) == 0 is a starts-with test. Recorded paths read as "METHOD path", so no
    // entry may begin with DELETE.
    for (const auto& path : requestPaths()) EXPECT_NE(path.rfind("DELETE", 0), 0u) << path;

    // A tap on the picture opens the lightbox; it goes with the console.
    QTest::mouseClick(tile->findChild<QWidget*>("gallery-tile-picture"), Qt::LeftButton);
    // A QPointer nulls itself when its widget is destroyed, so after screen.reset() a null
    // lightbox shows it was destroyed with the console.
    QPointer<QWidget> lightbox;
    ASSERT_TRUE(waitUntil([&] { return (lightbox = shownTopLevel("gallery-lightbox")); }));
    EXPECT_EQ(lightbox->findChild<QLabel*>("gallery-lightbox-title")->text(), "Choir");
    screen.reset();
    EXPECT_FALSE(lightbox);
}

// Confirms a removal through the real dialog and expects a DELETE request to follow.
TEST_F(Screen, ARemovalConfirmedThroughTheEventLoopSendsTheDelete) {
    open(R"({"images":[{"id":5,"url":"","type":"image","caption":"Choir"}]})");
    testsupport::await(screen->state().finishTour());
    screen->state().setWorkspace(StudioWorkspace::Advance);
    auto* tile = screen->gallerySection()->findChild<GalleryHoverTile*>();
    ASSERT_TRUE(tile);
    // The answer is armed before the click, since the dialog only appears afterwards. removed is
    // dereferenced as a flag until the dialog has been answered.
    const auto removed = testsupport::answerDialog("gallery-remove-dialog", "Remove");
    tile->findChild<QToolButton*>("gallery-tile-remove")->click();
    ASSERT_TRUE(waitUntil([&] { return *removed; }));
    // Passes as soon as any recorded request starts with DELETE.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& path : requestPaths())
            if (path.rfind("DELETE", 0) == 0) return true;
        return false;
    }));
}

// A church organization gets a live board on Advance. Each visit to Advance builds a new
// AdvancePanel that loads songs and scripture again, and leaving destroys it.
TEST_F(Screen, SwitchingToTheAdvanceWorkspaceBuildsTheBoardAfreshEachTime) {
    home({streamJson("s1", "Sunday")},
         R"("can_broadcast":true,"organization":{"name":"Grace","slug":"grace","creator_type":"church"})");
    quietStream("s1");
    answer("GET", "/streams/s1/scripture", 200, R"({"scripture":null,"live_board":null})");
    answer("GET", "/streams/s1/songs", 200, R"({"songs":[],"cue":null,"live_board":null})");
    screen = std::make_unique<ConsoleScreen>(dependencies(), QString());
    screen->resize(1280, 720);
    screen->show();
    // Here the test waits only for the tour to show, then finishes it, rather than going through
    // open().
    ASSERT_TRUE(waitUntil([&] { return screen->state().fields().tourVisible; }));
    testsupport::await(screen->state().finishTour());
    // Counts recorded requests equal to the exact GET path. Adding the bool counts one per match,
    // so two song loads give 2.
    auto loads = [&](const std::string& path) {
        int n = 0;
        for (const auto& p : requestPaths()) n += p == "GET /api/v1/streams/s1" + path;
        return n;
    };
    EXPECT_EQ(loads("/songs"), 0);  // nothing of the board before it is shown

    screen->state().setWorkspace(StudioWorkspace::Advance);
    // The panel and its live board are asserted without waiting, so they must exist as soon as
    // setWorkspace returns.
    ASSERT_TRUE(screen->advancePanel() && screen->advancePanel()->liveBoard());
    ASSERT_TRUE(waitUntil([&] { return loads("/songs") == 1 && loads("/scripture") == 1; }));
    // Held as a QPointer so the check below can see the panel being destroyed.
    QPointer<AdvancePanel> first = screen->advancePanel();

    screen->state().setWorkspace(StudioWorkspace::Live);
    EXPECT_FALSE(first);  // leaving the workspace disposes the board
    screen->state().setWorkspace(StudioWorkspace::Advance);
    // Counts of 2 show the second visit fetched again rather than reusing the first board's data.
    ASSERT_TRUE(waitUntil([&] { return loads("/songs") == 2 && loads("/scripture") == 2; }));
}

// Reopens the tour, draws one frame and skips at once. Work left over from that frame must not
// move the workspace the operator then chooses.
TEST_F(Screen, ATourSkippedAtOnceLeavesTheWorkspaceToTheOperator) {
    open();
    testsupport::await(screen->state().finishTour());
    screen->state().showTour();  // asked for again from the top bar
    ASSERT_TRUE(screen->tour());
    screen->tour()->repaint();  // its first frame, whose settling runs later
    screen->tour()->findChild<QPushButton*>("studio-tour-skip")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().fields().tourVisible; }));
    screen->state().setWorkspace(StudioWorkspace::Advance);
    // Gives anything still pending from the skipped tour time to run before the workspace is read.
    QTest::qWait(50);
    EXPECT_EQ(screen->state().fields().workspace, StudioWorkspace::Advance);
}

namespace {

// What a screen reader does with a control: its default action, by name.
QStringList actionsOf(QWidget* control) {
    // Returns an empty list when the control has no accessible interface or no action interface.
    // Under the tour both controls are expected to report none.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face && face->actionInterface() ? face->actionInterface()->actionNames() : QStringList();
}
void act(QWidget* control, const QString& action) {
    // Dereferences without checks, so it is called only on controls whose actions were just
    // listed.
    QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(action);
}
bool insideTour(ConsoleScreen* screen) {
    // True only while there is a focus widget, the tour still exists and the tour contains that
    // widget. Once the tour is gone this is false.
    QWidget* focused = QApplication::focusWidget();
    return focused && screen->tour() && screen->tour()->isAncestorOf(focused);
}

}  // namespace

// The console as a keyboard or a screen reader drives it: nothing answers
// under the tour, everything does after it.
TEST_F(Screen, KeyboardAndAssistiveToolsUnderAndAfterTheTour) {
    // Activating the window lets keyboard focus and Tab presses go to this screen.
    open();
    screen->activateWindow();
    QPushButton* goLive = screen->broadcastBar()->mainButton();
    StudioModeCard* advance = screen->topBar()->switcher()->advanceCard();
    ASSERT_TRUE(waitUntil([&] { return insideTour(screen.get()); }));
    EXPECT_TRUE(actionsOf(goLive).isEmpty()) << actionsOf(goLive).join(' ').toStdString();
    EXPECT_TRUE(actionsOf(advance).isEmpty());
    // Twelve Tab presses must each leave focus inside the tour, so focus cycles within the card
    // instead of escaping to the console.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(insideTour(screen.get())) << "Tab " << i << " left the tour";
    }
    // Space reaches the card's focused button, nothing under it.
    QTest::keyClick(screen->tour()->findChild<QPushButton*>("studio-tour-next"), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return screen->tour()->index() == 1; }));
    // The session is not busy, which shows the Space press moved the tour on and started nothing
    // beneath it.
    EXPECT_FALSE(screen->state().session().fields().busy);

    skipTour();
    // A screen reader's default action on a workspace card is "Toggle".
    ASSERT_TRUE(actionsOf(advance).contains(QAccessibleActionInterface::toggleAction()));
    act(advance, QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(waitUntil([&] { return screen->state().fields().workspace == StudioWorkspace::Advance; }));
    EXPECT_TRUE(advance->isChecked());
    StudioModeCard* live = screen->topBar()->switcher()->liveCard();
    act(live, QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(waitUntil([&] { return screen->state().fields().workspace == StudioWorkspace::Live; }));

    // This go-live answer also carries an event, with id 3 and status live.
    answer("POST", "/streams/s1/go-live", 200, R"({"publish":{"whip_url":"http://w/1"},"event":{"id":3,"status":"live"}})");
    act(goLive, QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return screen->state().session().fields().onAir; }));
    answer("POST", "/streams/s1/pause", 200, R"({"stream":)" + streamJson("s1", "Sunday") + "}");
    act(screen->broadcastBar()->pauseButton(), QAccessibleActionInterface::pressAction());
    // Pause is driven through the screen reader's press action and is expected to leave
    // resumePending set.
    ASSERT_TRUE(waitUntil([&] { return screen->state().session().fields().resumePending; }));
    answer("POST", "/streams/s1/end", 200, R"({"stream":)" + streamJson("s1", "Sunday") + "}");
    // End is driven from the keyboard: focus first, then Space. The wait requires pending, on-air
    // and busy all to be cleared.
    screen->broadcastBar()->endButton()->setFocus();
    QTest::keyClick(screen->broadcastBar()->endButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        const auto& s = screen->state().session().fields();
        return !s.resumePending && !s.onAir && !s.busy;
    }));
}

// Names from the service, a file or the operator are shown as they stand:
// no label guesses them as rich text.
TEST_F(Screen, OutsideTextIsShownAsItStands) {
    // Every outside string here contains markup: stream name, organization name, channel URL,
    // library title and gallery caption.
    home({streamJson("s1", "<i>Be Still</i>"), streamJson("s2", "Midweek")},
         R"("can_broadcast":true,"organization":{"name":"<b>Grace</b>","slug":"grace","channel_url":"http://c/<img src=x>"})");
    answer("GET", "/streams/s1/library", 200,
           R"({"assets":[{"id":1,"title":"<img src=\"http://x/y.png\">Hymn","url":"u"}]})");
    answer("GET", "/streams/s1/gallery", 200,
           R"({"images":[{"id":5,"url":"","type":"image","caption":"<u>Choir</u>"}]})");
    screen = std::make_unique<ConsoleScreen>(dependencies(), QString());
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->state().fields().tourVisible; }));
    testsupport::await(screen->state().finishTour());
    // Checks every QLabel under the screen at the moment of the call, so labels built later, such
    // as on Advance, are covered only by the second call. Each failure names where it was checked,
    // the label's object name and its text.
    const auto allPlain = [&](const char* where) {
        for (QLabel* label : screen->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << where << ": " << label->objectName().toStdString() << " \"" << label->text().toStdString() << '"';
    };
    // Waiting for the library to load ensures its title labels exist before they are checked.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().playlist().fields().library.isEmpty(); }));
    allPlain("live");
    screen->state().setWorkspace(StudioWorkspace::Advance);
    // Waiting for gallery items ensures the caption labels exist before the second check.
    ASSERT_TRUE(waitUntil([&] { return screen->gallerySection() && !screen->state().gallery().items().isEmpty(); }));
    allPlain("advance");
}
