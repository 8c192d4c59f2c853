/*
 * These tests run the NDI panel against a fake NDI host that answers status, source listing,
 * connect and disconnect. open() builds an NdiPanelState over the api, stream "s-1" and a
 * LiveBoardSync, with a URL opener that records into opened. It then shows an NdiPanel over that
 * state and waits for boot() to finish and for the status to leave its searching text. The tests
 * cover a missing runtime, connecting and previewing a source, and the panel's place on the live
 * board.
 */
#include "app/panels/board/church_live_board.h"
#include "app/panels/board/ndi_panel.h"
#include "app/services/api_client.h"
#include "app/services/live_board_sync.h"
#include "tests/app/services/fake_ndi_host.h"
#include "tests/support/async.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using engine::Value;

namespace {

class NdiPanelWidget : public ::testing::Test {
protected:
    NdiPanelWidget() {
        // The host answers are registered before open(), so the calls made by boot() find them.
        host.on("status", FakeNdiHost::map({{"available", Value(true)}}));
        host.on("listSources",
                FakeNdiHost::sourcesAnswer({"CHURCH-PC (EasyWorship)", "MEDIA (vMix)"}));
        host.on("connect", FakeNdiHost::map({{"ok", Value(true)}}));
        host.on("disconnect", FakeNdiHost::map({{"ok", Value(true)}}));
    }
    void open() {
        // The state is built first, because the panel is given a reference to it.
        state = std::make_unique<NdiPanelState>(
            api, QStringLiteral("s-1"), board,
            NdiPlatform{&host.app, [this](const QString& url) { opened << url; }});
        panel = std::make_unique<NdiPanel>(*state);
        panel->resize(420, 640);
        panel->show();
        testsupport::await(state->boot());
        // The wait ends on any status other than the searching text, so each test starts from the
        // outcome of the search.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return panel->state().status() != "Looking for NDI sources…"; }));
    }
    template <class W>
    W* find(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    // The source list is read back as accessible names, "name — Connect" or "name — LIVE", so
    // whole rows can be compared at once.
    QStringList rows() const {
        QStringList names;
        for (auto* row : panel->findChildren<NdiSourceRow*>("ndiSourceRow"))
            names << row->accessibleName();
        return names;
    }

    // panel is declared last, so it is destroyed before the state it refers to and before the
    // host.
    FakeNdiHost host;
    ApiClient api{QStringLiteral("http://127.0.0.1:9/api/v1")};
    LiveBoardSync board;
    QStringList opened;
    std::unique_ptr<NdiPanelState> state;
    std::unique_ptr<NdiPanel> panel;
};

}  // namespace

TEST_F(NdiPanelWidget, WithoutNdiItShowsWhereToGetIt) {
    // vanish() comes before open(), so boot finds no runtime. The link shows the tools URL and
    // hands it to the platform's opener when clicked.
    host.vanish();
    open();
    EXPECT_EQ(find<NdiPreview>("ndiPreview")->placeholder(), "NDI runtime not installed");
    EXPECT_TRUE(find<QLabel>("ndiInstallHint")->isVisible());
    EXPECT_FALSE(find<QLabel>("ndiStatus")->isVisible());
    auto* link = find<QPushButton>("ndiToolsLink");
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), panel->state().ndiToolsUrl());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{panel->state().ndiToolsUrl()});
}

TEST_F(NdiPanelWidget, PickingASourcePreviewsItAndDisconnectReturnsThePlaceholder) {
    open();
    EXPECT_EQ(find<QLabel>("ndiStatus")->text(), "Pick a source to show on listen.");
    EXPECT_EQ(find<NdiPreview>("ndiPreview")->placeholder(), "Waiting for an NDI frame");
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — Connect"}));
    EXPECT_FALSE(find<QPushButton>("ndiDisconnect")->isEnabled());

    // Row index 1 is "MEDIA (vMix)". Once connected, only that row reads LIVE and Disconnect is
    // enabled.
    QTest::mouseClick(panel->findChildren<NdiSourceRow*>("ndiSourceRow")[1], Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->state().bridge().connected(); }));
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — LIVE"}));
    EXPECT_EQ(find<QLabel>("ndiStatus")->text(), "Receiving MEDIA (vMix) — showing on listen");
    EXPECT_TRUE(find<QPushButton>("ndiDisconnect")->isEnabled());

    panel->state().setShowOnListen(false);  // keep the test off the service
    EXPECT_FALSE(find<NdiSwitch>("ndiShowOnListen")->isChecked());
    host.sendFrame(FakeNdiHost::jpeg(), "MEDIA (vMix)");
    auto* preview = find<NdiPreview>("ndiPreview");
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->showsImage(); }));
    // The box grows to 16:9 once a picture is there.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The check uses integer division, so a 400-pixel-wide preview would pass at a height of
        // 225.
        return preview->height() == preview->width() * 9 / 16;
    })) << preview->width()
        << "x" << preview->height();

    QTest::mouseClick(find<QPushButton>("ndiDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview->showsImage(); }));
    EXPECT_EQ(preview->placeholder(), "Waiting for an NDI frame");
    EXPECT_FALSE(find<QPushButton>("ndiDisconnect")->isEnabled());
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — Connect"}));
}

TEST_F(NdiPanelWidget, TheLiveBoardShowsItThirdAndStartsIt) {
    // The board gets the system clock and an empty URL opener. Reaching the ready status shows
    // that the board boots its NDI panel itself, and the panel sits third in the board's column
    // (index 2).
    ChurchLiveBoard board(api, QStringLiteral("s-1"), nullptr, nullptr, PanelClock::system(),
                          NdiPlatform{&host.app, {}});
    auto* column = qobject_cast<QVBoxLayout*>(board.layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->itemAt(2)->widget(), board.ndiPanel());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return board.ndiPanel()->state().status() == "Pick a source to show on listen."; }));
}
