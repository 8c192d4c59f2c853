/*
 * Drives sign-in end to end through the Gate, which shows a waiting view, the login screen or the
 * console depending on AuthState. A scripted HTTP server and fake secure storage back most tests,
 * one test points at a closed port, and the last one runs against a service process it starts
 * itself. Each test presets storage or server answers, calls start(), and then waits on what the
 * gate shows.
 */
#include "app/console/console_state.h"
#include "app/screens/console_screen.h"
#include "app/panels/tour/studio_tour_overlay.h"
#include "app/screens/gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/waiting_view.h"
#include "app/services/auth_state.h"
#include "engine/facilities.h"
#include "engine/messenger.h"
#include "tests/support/async.h"
#include "tests/support/devservice_process.h"
#include "tests/support/fake_facilities.h"
#include "tests/support/scripted_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testsupport::await;
using testsupport::ScriptedServer;
using testsupport::waitUntil;

namespace {

// A user with no organizations, wrapped as {"user": ...} in the /me answers and next to a token in
// the login answer.
const std::string kUser = R"({"id":1,"name":"Ada Lovelace","organizations":[]})";

class SignIn : public ::testing::Test {
protected:
    ScriptedServer server;
    // Shared with AuthState, so tests can preset a token before start() and inspect what was
    // stored afterwards.
    std::shared_ptr<testsupport::FakeSecureStorage> secure = std::make_shared<testsupport::FakeSecureStorage>();
    std::unique_ptr<AuthState> auth;
    engine::Messenger messenger;
    engine::Facilities facilities;
    std::unique_ptr<Gate> gate;

    // The preferences fake goes into the facilities the console will use. AuthState points at the
    // scripted server's /api/v1 unless a base URL is given. bootstrap runs last, after the gate is
    // already showing.
    void start(const QString& baseUrl = {}) {
        auto preferences = std::make_shared<testsupport::FakePreferences>();
        facilities.provide<engine::Preferences>(preferences);
        auth = std::make_unique<AuthState>(preferences, secure,
                                           baseUrl.isEmpty() ? QString::fromStdString(server.url("/api/v1")) : baseUrl);
        gate = std::make_unique<Gate>(*auth, AppBundle{messenger, facilities, QString()});
        gate->resize(1280, 720);
        gate->show();
        auth->bootstrap();
    }
    // Null whenever the gate shows something other than the login screen, so callers wait for it
    // to be non-null.
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(gate->current()); }
    bool showsConsole() const { return qobject_cast<ConsoleScreen*>(gate->current()) != nullptr; }
    // Returns an empty string when the error label is hidden, so an empty result means no visible
    // error.
    QString shownError() const { return login()->errorLabel()->isVisible() ? login()->errorLabel()->text() : QString(); }
    void tearDown() {
        // The console starts loading at once; let its requests finish before
        // the client that owns them goes.
        QTest::qWait(200);
        // The Gate was built from *auth, so it is destroyed first.
        gate.reset();
        auth.reset();
    }
    void TearDown() override { tearDown(); }
};

}  // namespace

// With a stored token, the /me check is delayed by 400 ms. The gate must show the waiting view
// until auth is ready, then the console.
TEST_F(SignIn, WaitsForTheStartUpCheckBeforeShowingAnything) {
    secure->items[AuthState::kTokenKey] = "t";
    server.on("GET", "/api/v1/me", {200, R"({"user":)" + kUser + "}", "application/json", {}, std::chrono::milliseconds(400)});
    start();
    EXPECT_TRUE(qobject_cast<WaitingView*>(gate->current()));
    ASSERT_TRUE(waitUntil([&] { return auth->ready(); }));
    EXPECT_TRUE(showsConsole());
}

// A 422 answer, delayed by 300 ms, carries a field error. Return in the email field submits at
// once, and the button relabels and disables before any answer arrives.
TEST_F(SignIn, EnterSubmitsAndTheButtonWaits) {
    start();
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));
    server.on("POST", "/api/v1/auth/login",
              {422, R"({"message":"The given data was invalid.","errors":{"password":["The password field is required."]}})",
               "application/json", {}, std::chrono::milliseconds(300)});
    LoginScreen* screen = login();
    EXPECT_EQ(screen->submitButton()->text(), "Enter Studio");
    QTest::keyClicks(screen->emailField(), "ada@example.org");
    QTest::keyClick(screen->emailField(), Qt::Key_Return);
    EXPECT_EQ(screen->submitButton()->text(), "Signing in…");
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);  // ignored while one runs
    ASSERT_TRUE(waitUntil([&] { return screen->submitButton()->isEnabled(); }));
    // The message shown is the one listed under errors.password, not the top-level message.
    EXPECT_EQ(shownError(), "The password field is required.");
    EXPECT_EQ(screen->submitButton()->text(), "Enter Studio");
    EXPECT_EQ(screen->emailField()->text(), "ada@example.org");  // kept for correcting
    // A single recorded request shows the second Return sent nothing.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A 401 from any API call after sign-in throws to the caller and sends the gate back to the login
// screen with the expiry sentence.
TEST_F(SignIn, AnExpiredSessionOpensTheSignInScreenWithItsSentence) {
    secure->items[AuthState::kTokenKey] = "t";
    server.on("GET", "/api/v1/me", {200, R"({"user":)" + kUser + "}"});
    start();
    ASSERT_TRUE(waitUntil([&] { return showsConsole(); }));
    server.on("GET", "/api/v1/creator/home", {401, ""});
    EXPECT_THROW(await(auth->api().getJson("/creator/home", "F")), ApiException);
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));
    EXPECT_EQ(shownError(), "Session expired. Sign in again.");

    // An answer of "{}" has neither token nor user, which yields the incomplete-response sentence.
    server.on("POST", "/api/v1/auth/login", {200, "{}", "application/json", {}, std::chrono::milliseconds(300)});
    login()->submitButton()->click();
    EXPECT_EQ(shownError(), "");  // the next submit clears it
    ASSERT_TRUE(waitUntil([&] { return login()->submitButton()->isEnabled(); }));
    EXPECT_EQ(shownError(), "Login response was incomplete.");
}

// Storage is broken, so the login succeeds but saving its token fails. The exception's text form
// is shown as it stands.
TEST_F(SignIn, OtherFailuresShowTheirTextForm) {
    secure->broken = true;
    start();
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));
    server.on("POST", "/api/v1/auth/login", {200, R"({"token":"t","user":)" + kUser + "}"});
    login()->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return login()->submitButton()->isEnabled(); }));
    EXPECT_EQ(shownError(), "PlatformException(secure-storage-unavailable, No secure storage, null, null)");
}

TEST_F(SignIn, AStoppedServiceIsNamedAsSuch) {
    QTcpServer probe;
    // Listening and then closing leaves a port with nothing behind it, so the sign-in attempt
    // cannot connect.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(probe.serverPort());
    probe.close();
    start(url);
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));
    login()->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return login()->submitButton()->isEnabled(); }));
    EXPECT_EQ(shownError(), "Network unavailable. Check your connection and try again.");
}

// The whole slice against the real stand-in service.
TEST_F(SignIn, DemoCreatorSignsInAndOutOfTheStandInService) {
    // The test cannot go on unless the service process started.
    testsupport::DevServiceProcess service;
    ASSERT_TRUE(service.running());
    start(service.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));

    // The email keeps a leading blank in both attempts, and the later successful sign-in shows the
    // blank is tolerated.
    QTest::keyClicks(login()->emailField(), " " + testsupport::DevServiceProcess::kDemoEmail);
    QTest::keyClicks(login()->passwordField(), "not-the-password");
    QTest::keyClick(login()->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return login()->submitButton()->isEnabled(); }));
    const QString refusal = shownError();
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_NE(refusal, "Login failed");  // the service's own sentence

    login()->passwordField()->setText(testsupport::DevServiceProcess::kDemoPassword);
    QTest::keyClick(login()->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return showsConsole(); }));
    auto* user = gate->current()->findChild<QLabel*>("user-name");
    ASSERT_TRUE(waitUntil([&] { return user->isVisible() && !user->text().isEmpty(); }));
    // A successful sign-in stores the token.
    EXPECT_FALSE(secure->items.value(AuthState::kTokenKey).isEmpty());

    // A first visit opens the tour, under which nothing answers: skip it first.
    auto* console = qobject_cast<ConsoleScreen*>(gate->current());
    // Whether the tour appears depends on the service's data, so the test waits for the tour check
    // and loading to finish, then skips the tour only if it is there.
    ASSERT_TRUE(waitUntil([&] { return console->state().fields().tourChecked && !console->state().fields().loading; }));
    if (console->tour()) {
        console->tour()->findChild<QPushButton*>("studio-tour-skip")->click();
        ASSERT_TRUE(waitUntil([&] { return !console->tour(); }));
    }
    gate->current()->findChild<QPushButton*>("sign-out")->click();
    ASSERT_TRUE(waitUntil([&] { return login() != nullptr; }));
    EXPECT_EQ(shownError(), "");
    // Signing out removes the stored token and shows no error.
    EXPECT_FALSE(secure->items.contains(AuthState::kTokenKey));
}
