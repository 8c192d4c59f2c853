// A question asked in a dialog is answered as a person answers it: by a click
// or a key that arrives through the running event loop.

#include "app/panels/common/ask_dialog.h"
#include "tests/support/async.h"
#include "tests/support/dialogs.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::await;
using testsupport::waitUntil;

namespace {

// The question each test asks; its title is checked against the dialog's window title.
Question removal() {
    return {.name = QStringLiteral("gallery-remove"),
            .title = QStringLiteral("Remove photo?"),
            .text = QStringLiteral("Remove this photo from the live gallery?"),
            .yes = QStringLiteral("Remove")};
}

// Returns the dialog only while it is visible, so a test can tell a dialog still on screen from
// one that has closed but is not yet deleted.
QDialog* shown(QWidget& window) {
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("gallery-remove-dialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

TEST(AskQuestion, OnlyTheYesButtonAnswersYes) {
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool expected;
    };
    QWidget window;
    window.show();
    const Case cases[] = {
        {"Remove", [] { testsupport::answerDialog("gallery-remove-dialog", "Remove"); }, true},
        {"Cancel", [] { testsupport::answerDialog("gallery-remove-dialog", "Cancel"); }, false},
        {"Escape",
         [&] {
             // Escape is queued to run from the event loop while await is waiting, as a real key
             // press arrives, instead of being sent before the answer is awaited.
             QTimer::singleShot(0, &window, [&] { QTest::keyClick(shown(window), Qt::Key_Escape); });
         },
         false},
    };
    for (const Case& c : cases) {
        auto asked = askQuestion(&window, removal());
        QDialog* dialog = shown(window);
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_EQ(dialog->windowTitle(), "Remove photo?");
        EXPECT_TRUE(dialog->findChild<QLabel*>()) << c.name;
        c.answer();
        // Only the Remove button gives true; Cancel and Escape both give false.
        EXPECT_EQ(await(std::move(asked)), c.expected) << c.name;
        // The dialog goes once its answer has been read.
        EXPECT_TRUE(waitUntil([&] { return !window.findChild<QDialog*>(); })) << c.name;
    }
}

// Deleting the parent window while the question is open must end the wait with false instead of
// leaving it pending.
TEST(AskQuestion, AWindowThatGoesAnswersNo) {
    auto window = std::make_unique<QWidget>();
    window->show();
    auto asked = askQuestion(window.get(), removal());
    ASSERT_TRUE(shown(*window));
    // The window is destroyed from inside the event loop that await runs.
    QTimer::singleShot(0, [&] { window.reset(); });
    EXPECT_FALSE(await(std::move(asked)));
}

}  // namespace
