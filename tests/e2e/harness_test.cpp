#include "host/host_window.h"
#include "tests/devservice/headless_browser.h"
#include "tests/e2e/studio_session.h"

#include <QAccessible>
#include <QFileInfo>
#include <gtest/gtest.h>

// The harness itself: the real studio signs in against the real service on a
// real display, and a real browser opens the stream's listen page.
TEST(E2eHarness, SignsInOpensTheListenPageAndSavesAScreenshot) {
    e2e::StudioSession studio;
    ASSERT_TRUE(studio.service().running());
    ASSERT_TRUE(studio.signIn());
    EXPECT_TRUE(studio.waitUntil([&] { return studio.findByText(QStringLiteral("Sign out")) != nullptr; }));
    const QString shot = studio.screenshot(QStringLiteral("e2e-harness-signed-in.png"));
    EXPECT_GT(QFileInfo(shot).size(), 0);
    // A screen reader finds the studio as a window named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&studio.window());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), studio.window().windowTitle());

    const std::string stream = studio.probe().firstStreamUuid();
    ASSERT_FALSE(stream.empty());
    devservice::testing::HeadlessBrowser browser(studio.probe().listenUrl(stream));
    ASSERT_TRUE(browser.started());
    EXPECT_TRUE(browser.waitFor("document.readyState === 'complete'", std::chrono::seconds(20)));
}
