// The tour over a small console of its own: controls carrying anchors in two
// workspaces, one of them deep in a scrolling column.

#include "app/panels/tour/studio_tour_overlay.h"
#include "app/panels/tour/studio_tour_placement.h"
#include "app/theme.h"
#include "tests/support/async.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>


namespace {

// A console-shaped window: a top bar, the live workspace (broadcast bar,
// three strips, a library) and the advance workspace (a scrolling board with
// scripture and songs, and a gallery).
class TourWindow : public QWidget {
public:
    // Builds the top bar and both workspaces, putting each tour anchor into anchors as it is made.
    // The scripture panel needs at least 700 px, so in a 720 px window the songs panel below it
    // starts out of view and has to be scrolled to.
    TourWindow() {
        StudioTheme::apply(*this);
        resize(1280, 720);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 8, 20, 20);
        auto* top = new QHBoxLayout;
        top->addWidget(anchor(StudioTourAnchor::liveAdvance, "Live | AI & Advance", {440, 58}));
        top->addStretch(1);
        // The "Sign out" button counts its clicks, which lets a test tell whether the overlay lets
        // clicks through to controls beneath it.
        underBarrier = new QPushButton(QStringLiteral("Sign out"), this);
        connect(underBarrier, &QPushButton::clicked, this, [this] { ++clicksBelow; });
        top->addWidget(anchor(StudioTourAnchor::tourButton, "Studio tour", {120, 36}));
        top->addWidget(underBarrier);
        column->addLayout(top);
        workspaces = new QStackedWidget(this);
        column->addWidget(workspaces, 1);

        auto* live = new QWidget;
        auto* liveColumn = new QVBoxLayout(live);
        liveColumn->addWidget(
            anchor(StudioTourAnchor::broadcast, "Go live  Pause  End", {0, 56}));
        liveColumn->addWidget(anchor(StudioTourAnchor::recording, "REC  Records to ~/Music  Recordings", {0, 28}));
        auto* row = new QHBoxLayout;
        for (auto a :
             {StudioTourAnchor::mic, StudioTourAnchor::playlist, StudioTourAnchor::master})
            row->addWidget(anchor(a, "strip", {0, 0}), 1);
        row->addWidget(anchor(StudioTourAnchor::library, "Library", {300, 0}));
        liveColumn->addLayout(row, 1);
        workspaces->addWidget(live);

        auto* advance = new QWidget;
        auto* advanceRow = new QHBoxLayout(advance);
        board = new QScrollArea;
        auto* boardColumn = new QWidget;
        auto* boardLayout = new QVBoxLayout(boardColumn);
        boardLayout->addWidget(anchor(StudioTourAnchor::scripture, "Scripture", {0, 700}));
        boardLayout->addWidget(anchor(StudioTourAnchor::songs, "Songs", {0, 500}));
        board->setWidget(boardColumn);
        board->setWidgetResizable(true);
        advanceRow->addWidget(board, 5);
        advanceRow->addWidget(anchor(StudioTourAnchor::gallery, "Gallery", {0, 0}), 6);
        workspaces->addWidget(advance);
    }

    QWidget* anchor(StudioTourAnchor which, const char* text, QSize fixed) {
        auto* w = new QLabel(QString::fromLatin1(text));
        w->setAlignment(Qt::AlignCenter);
        w->setStyleSheet(
            QStringLiteral("background: #1a2621; color: #f2f6f4; border-radius: 8px;"));
        if (fixed.width() > 0) w->setFixedWidth(fixed.width());
        if (fixed.height() > 0) w->setMinimumHeight(fixed.height());
        anchors[which] = w;
        return w;
    }

    // Each call is recorded, so a test can check which workspace the tour asked for at each step.
    // Live is page 0 and anything else is page 1.
    void setWorkspace(StudioWorkspace workspace) {
        workspaceCalls.append(workspace);
        workspaces->setCurrentIndex(workspace == StudioWorkspace::Live ? 0 : 1);
    }

    QMap<StudioTourAnchor, QWidget*> anchors;
    QStackedWidget* workspaces;
    QScrollArea* board;
    QPushButton* underBarrier;
    int clicksBelow = 0;
    QList<StudioWorkspace> workspaceCalls;
};

struct TourFixture : ::testing::Test {
    TourWindow window;
    int finished = 0;
    StudioTutorialOverlay* overlay = nullptr;

    void open() {
        // The anchor lookup uses QMap::value, which gives nullptr for a key that is not in the
        // map; a test depends on this when it removes an anchor.
        overlay = new StudioTutorialOverlay(
            &window, [this](StudioTourAnchor a) { return window.anchors.value(a); },
            [this](StudioWorkspace w) { window.setWorkspace(w); }, [this] { ++finished; });
        window.show();
        overlay->show();
        settle();
    }
    // Lets the first frame, the workspace switch and the re-measure run: each
    // is a zero-time step after the one before.
    void settle() {
        // Ten passes give headroom over the three chained steps.
        for (int pass = 0; pass < 10; ++pass) QCoreApplication::processEvents();
    }
    template <class T>
    T* find(const char* name) {
        return overlay->findChild<T*>(QLatin1String(name));
    }
    QRect cardRect() { return find<QWidget>("studio-tour-callout")->geometry(); }
    QRectF controlRect(StudioTourAnchor a) {
        QWidget* w = window.anchors[a];
        // The anchor's origin goes through screen coordinates into overlay coordinates, so it can
        // be compared with localHole for anchors at any depth, including inside the scroll area.
        return QRectF(overlay->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size()));
    }
    void clickNext() {
        QTest::mouseClick(find<QPushButton>("studio-tour-next"), Qt::LeftButton);
        settle();
    }
    void saveShot(int index) {
        const QString folder = QStringLiteral(VELTRANE_TEST_OUTPUT) + QStringLiteral("/tour");
        QDir().mkpath(folder);
        // Index 3 is saved as step-03.png, padded to two digits so the files sort in step order.
        window.grab().save(folder + QStringLiteral("/step-%1.png").arg(index, 2, 10, QChar('0')));
    }
};

TEST_F(TourFixture, WalksEveryStepWithTheSpotlightOnEachControl) {
    open();
    // The callout must keep a 16 px margin inside the window at every step.
    const QRect inside = window.rect().adjusted(16, 16, -16, -16);
    for (int i = 0; i < kStudioTourStepCount; ++i) {
        const StudioTourStep& step = studioTourSteps()[i];
        SCOPED_TRACE(step.title.toStdString());
        EXPECT_EQ(overlay->index(), i);
        EXPECT_EQ(find<QLabel>("studio-tour-title")->text(), step.title);
        ASSERT_FALSE(window.workspaceCalls.isEmpty());
        EXPECT_EQ(window.workspaceCalls.last(), step.workspace);
        EXPECT_TRUE(inside.contains(cardRect())) << "callout leaves the window";
        const auto hole = overlay->localHole();
        auto* arrow = find<QWidget>("studio-tour-arrow");
        if (step.anchor == StudioTourAnchor::none) {
            EXPECT_FALSE(hole);
            EXPECT_FALSE(arrow->isVisible());
            // A step with no anchor puts the card at the same fixed centred position as a hidden
            // anchor does in a later test.
            EXPECT_EQ(cardRect().topLeft(), QPoint(440, 242));
        } else {
            ASSERT_TRUE(hole);
            EXPECT_EQ(*hole, controlRect(step.anchor));
            EXPECT_TRUE(QRectF(window.rect()).intersects(*hole));
            EXPECT_TRUE(arrow->isVisible());
            // The spotlight hole must match the control exactly, and the card must not overlap it.
            EXPECT_FALSE(QRectF(cardRect()).intersects(*hole)) << "callout covers its control";
        }
        EXPECT_EQ(find<QPushButton>("studio-tour-back")->isVisible(), i > 0);
        EXPECT_EQ(find<QPushButton>("studio-tour-next")->text(),
                  i == kStudioTourStepCount - 1 ? "Done" : "Next");
        saveShot(i);
        // The last step is not advanced inside the loop: its Done click below must call the finish
        // callback exactly once.
        if (i < kStudioTourStepCount - 1) clickNext();
    }
    EXPECT_EQ(finished, 0);
    clickNext();
    EXPECT_EQ(finished, 1);
}

TEST_F(TourFixture, ScrollsAControlIntoViewNearTheTopOfItsViewport) {
    open();
    // Index 9 is taken from the comment on this line; the goTo call changes the workspace and
    // scrolls the board.
    overlay->goTo(9);  // songs, below the tall scripture panel
    settle();
    QScrollBar* bar = window.board->verticalScrollBar();
    EXPECT_GT(bar->value(), 0);
    const int top = window.anchors[StudioTourAnchor::songs]
                        ->mapTo(window.board->viewport(), QPoint(0, 0))
                        .y();
    const int wanted = int(window.board->viewport()->height() * 0.18);
    // The control should sit about 18% of the way down the viewport. If the bar is already at its
    // maximum, the control cannot rise that far, so any position is accepted. The tolerance of 1
    // px covers int truncation.
    EXPECT_NEAR(top, bar->value() == bar->maximum() ? top : wanted, 1);
    EXPECT_EQ(*overlay->localHole(), controlRect(StudioTourAnchor::songs));
}

TEST_F(TourFixture, AControlNotShownGivesACentredCardAndNoArrow) {
    open();
    window.anchors[StudioTourAnchor::mic]->hide();
    overlay->goTo(4);
    settle();
    EXPECT_FALSE(overlay->localHole());
    EXPECT_FALSE(find<QWidget>("studio-tour-arrow")->isVisible());
    EXPECT_EQ(cardRect().topLeft(), QPoint(440, 242));

    // The lookup now returns nullptr for this anchor, and that must behave like a hidden control.
    window.anchors.remove(StudioTourAnchor::playlist);  // a key attached to nothing
    overlay->goTo(5);
    settle();
    EXPECT_FALSE(overlay->localHole());
}

TEST_F(TourFixture, SkipFinishesAndTheBarrierSwallowsClicks) {
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Clicks on "Sign out" delivered to the window, as a person's arrive: Qt
    // finds the widget under the pointer itself.
    const QPoint onButton =
        window.underBarrier->mapTo(&window, window.underBarrier->rect().center());
    // Both a click and a double click are sent, so neither kind of event slips past the overlay.
    auto clickAndDoubleClick = [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
        settle();
    };
    clickAndDoubleClick();
    EXPECT_EQ(window.clicksBelow, 0);
    // goTo clamps out-of-range steps to the first and last indices.
    overlay->goTo(99);
    EXPECT_EQ(overlay->index(), kStudioTourStepCount - 1);
    overlay->goTo(-3);
    EXPECT_EQ(overlay->index(), 0);
    QTest::mouseClick(find<QPushButton>("studio-tour-skip"), Qt::LeftButton);
    EXPECT_EQ(finished, 1);

    // Once the console takes the tour away, the same clicks reach the button.
    delete overlay;
    overlay = nullptr;
    settle();
    clickAndDoubleClick();
    // The check uses ≥1 because the double click may add further clicks of its own.
    EXPECT_GE(window.clicksBelow, 1);
}

TEST_F(TourFixture, TheHoleFollowsAWindowResize) {
    open();
    overlay->goTo(7);  // the library, on the right
    settle();
    const QRectF before = *overlay->localHole();
    window.resize(1000, 700);
    settle();
    // The overlay follows the window's new size, and the hole is measured again against the
    // library's new place.
    EXPECT_EQ(overlay->size(), QSize(1000, 700));
    EXPECT_EQ(*overlay->localHole(), controlRect(StudioTourAnchor::library));
    EXPECT_NE(*overlay->localHole(), before);
    EXPECT_TRUE(window.rect().adjusted(16, 16, -16, -16).contains(cardRect()));
}

}  // namespace
