#include "app/panels/ndi_panel.h"
#include "app/services/api_client.h"
#include "app/services/live_board_sync.h"
#include "tests/app/services/fake_ndi_host.h"
#include "tests/support/async.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using engine::Value;

namespace {

class NdiPanelWidget : public ::testing::Test {
protected:
    NdiPanelWidget() {
        host.on("status", FakeNdiHost::map({{"available", Value(true)}}));
        host.on("listSources",
                FakeNdiHost::sourcesAnswer({"CHURCH-PC (EasyWorship)", "MEDIA (vMix)"}));
        host.on("connect", FakeNdiHost::map({{"ok", Value(true)}}));
        host.on("disconnect", FakeNdiHost::map({{"ok", Value(true)}}));
    }
    void open() {
        panel = std::make_unique<NdiPanel>(api, QStringLiteral("s-1"), board, host.app,
                                           [this](const QString& url) { opened << url; });
        panel->resize(420, 640);
        panel->show();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return panel->state().status() != "Looking for NDI sources…"; }));
    }
    template <class W>
    W* find(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }
    QStringList rows() const {
        QStringList names;
        for (auto* row : panel->findChildren<NdiSourceRow*>("ndi-source-row"))
            names << row->accessibleName();
        return names;
    }

    FakeNdiHost host;
    ApiClient api{QStringLiteral("http://127.0.0.1:9/api/v1")};
    LiveBoardSync board;
    QStringList opened;
    std::unique_ptr<NdiPanel> panel;
};

}  // namespace

TEST_F(NdiPanelWidget, WithoutNdiItShowsWhereToGetIt) {
    host.vanish();
    open();
    EXPECT_EQ(find<NdiPreview>("ndi-preview")->placeholder(), "NDI runtime not installed");
    EXPECT_TRUE(find<QLabel>("ndi-install-hint")->isVisible());
    EXPECT_FALSE(find<QLabel>("ndi-status")->isVisible());
    auto* link = find<QPushButton>("ndi-tools-link");
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), panel->state().ndiToolsUrl());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{panel->state().ndiToolsUrl()});
}

TEST_F(NdiPanelWidget, PickingASourcePreviewsItAndDisconnectReturnsThePlaceholder) {
    open();
    EXPECT_EQ(find<QLabel>("ndi-status")->text(), "Pick a source to show on listen.");
    EXPECT_EQ(find<NdiPreview>("ndi-preview")->placeholder(), "Waiting for an NDI frame");
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — Connect"}));
    EXPECT_FALSE(find<QPushButton>("ndi-disconnect")->isEnabled());

    QTest::mouseClick(panel->findChildren<NdiSourceRow*>("ndi-source-row")[1], Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->state().bridge().connected(); }));
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — LIVE"}));
    EXPECT_EQ(find<QLabel>("ndi-status")->text(), "Receiving MEDIA (vMix) — showing on listen");
    EXPECT_TRUE(find<QPushButton>("ndi-disconnect")->isEnabled());

    panel->state().setShowOnListen(false);  // keep the test off the service
    EXPECT_FALSE(find<NdiSwitch>("ndi-show-on-listen")->isChecked());
    host.sendFrame(FakeNdiHost::jpeg(), "MEDIA (vMix)");
    auto* preview = find<NdiPreview>("ndi-preview");
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->showsImage(); }));
    // The box grows to 16:9 once a picture is there.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return preview->height() == preview->width() * 9 / 16;
    })) << preview->width()
        << "x" << preview->height();

    QTest::mouseClick(find<QPushButton>("ndi-disconnect"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preview->showsImage(); }));
    EXPECT_EQ(preview->placeholder(), "Waiting for an NDI frame");
    EXPECT_FALSE(find<QPushButton>("ndi-disconnect")->isEnabled());
    EXPECT_EQ(rows(), (QStringList{"CHURCH-PC (EasyWorship) — Connect", "MEDIA (vMix) — Connect"}));
}
