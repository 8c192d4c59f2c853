/*
 * Tests how AuthState starts up, signs in and out, and reacts to rejected tokens. Most tests run
 * it against a scripted HTTP server with in-memory preferences and secure storage; one runs it
 * against a real keyring and an on-disk settings file. The Auth fixture builds the state through
 * make(), which also counts every changed signal into notifications, so most tests call make() and
 * then bootstrap() before anything else. signIn() scripts a successful login answer and awaits it,
 * and tests that reset notifications afterwards measure only what follows. The token lives under
 * AuthState::kTokenKey in secure storage and the remembered stream under kStreamKey in
 * preferences.
 */
#include "app/services/auth_state.h"
#include "engine/runtime/settings_preferences.h"
#include "plugins/secure_storage_keychain/keychain_secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/fake_facilities.h"
#include "tests/support/scripted_server.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testsupport::await;
using testsupport::FakePreferences;
using testsupport::FakeSecureStorage;
using testsupport::ScriptedServer;

namespace {

const std::string kUserWithoutOrganisations = R"({"id":1,"name":"Ada","organizations":[]})";
const QString kToken = AuthState::kTokenKey;

class Auth : public ::testing::Test {
protected:
    ScriptedServer server;
    std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeSecureStorage> secure = std::make_shared<FakeSecureStorage>();
    std::unique_ptr<AuthState> auth;
    int notifications = 0;

    // An empty baseUrl means the scripted server's /api/v1 root; tests of an unreachable service
    // pass closedServiceUrl() instead. Connecting before bootstrap() lets the count include the
    // start-up notification.
    void make(const QString& baseUrl = {}) {
        auth = std::make_unique<AuthState>(
            prefs, secure, baseUrl.isEmpty() ? QString::fromStdString(server.url("/api/v1")) : baseUrl);
        QObject::connect(auth.get(), &AuthState::changed, [this] { ++notifications; });
    }
    void signIn() {
        // Registers the login answer before awaiting login. The answer carries token t-new and a
        // user with no organisations, which tests later compare against secure storage.
        server.on("POST", "/api/v1/auth/login", {200, R"({"token":"t-new","user":)" + kUserWithoutOrganisations + "}"});
        await(auth->login("ada@example.org", "pw"));
    }
};

// Returns a URL on a local port that nothing listens on. The probe takes a free port from the
// system and closes it when it goes out of scope at return, so requests there fail as a network
// error.
QString closedServiceUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(probe.serverPort());
}

}  // namespace

// With no stored token, bootstrap() must finish ready without any request, yet still pick up the
// stream remembered in preferences and send exactly one notification.
TEST_F(Auth, StartUpWithoutATokenMakesNoRequest) {
    prefs->strings[AuthState::kStreamKey] = "s-9";
    make();
    // ready() stays false between construction and the end of bootstrap().
    EXPECT_FALSE(auth->ready());
    await(auth->bootstrap());
    EXPECT_TRUE(auth->ready());
    EXPECT_FALSE(auth->user());
    EXPECT_FALSE(auth->error());
    EXPECT_EQ(auth->streamUuid(), "s-9");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Auth, StartUpRestoresAnAcceptedSession) {
    secure->items[kToken] = "t-stored";
    server.on("GET", "/api/v1/me", {200, R"({"user":)" + kUserWithoutOrganisations + "}"});
    make();
    await(auth->bootstrap());
    ASSERT_TRUE(auth->user());
    EXPECT_EQ(auth->user()->name(), "Ada");
    // The stored token reaches the server as a bearer header on the /me check.
    EXPECT_EQ(server.last()->header("Authorization"), "Bearer t-stored");
}

// A 401 on the start-up check clears the token from both secure storage and the API client and
// leaves the expiry sentence as the error.
TEST_F(Auth, StartUpWithARejectedTokenForgetsIt) {
    secure->items[kToken] = "t-stored";
    server.on("GET", "/api/v1/me", {401, R"({"message":"Unauthenticated."})"});
    make();
    await(auth->bootstrap());
    EXPECT_FALSE(auth->user());
    EXPECT_EQ(auth->error(), "Session expired. Sign in again.");
    EXPECT_FALSE(secure->items.contains(kToken));
    EXPECT_EQ(auth->api().token, std::nullopt);
    EXPECT_EQ(notifications, 1);  // by the start-up check, not the 401 handler
}

// A network failure during the check is handled like a rejection of the stored token: the token is
// removed, the error names the network, and start-up still ends ready.
TEST_F(Auth, StartUpWithTheServiceDownForgetsTheToken) {
    secure->items[kToken] = "t-stored";
    make(closedServiceUrl());
    await(auth->bootstrap());
    EXPECT_EQ(auth->error(), "Network unavailable. Check your connection and try again.");
    EXPECT_FALSE(secure->items.contains(kToken));
    EXPECT_TRUE(auth->ready());
}

// With secure storage failing, start-up ends ready and sets no error sentence at all.
TEST_F(Auth, StartUpWithoutSecureStorageLeavesNoSentence) {
    secure->broken = true;
    make();
    await(auth->bootstrap());
    EXPECT_TRUE(auth->ready());
    EXPECT_FALSE(auth->error());
}

TEST_F(Auth, SignInStoresTheTokenAndFailedSignInKeepsTheSentence) {
    make();
    await(auth->bootstrap());
    // An empty 401 body on login still produces the session-expired sentence for the UI and an
    // ApiException for the caller.
    server.on("POST", "/api/v1/auth/login", {401, ""});
    notifications = 0;
    EXPECT_THROW(await(auth->login("a", "b")), ApiException);
    EXPECT_EQ(auth->error(), "Session expired. Sign in again.");
    EXPECT_EQ(notifications, 2);  // cleared, then the failure; the 401 handler adds none

    // A successful sign-in afterwards stores the new token and clears the earlier error.
    signIn();
    EXPECT_EQ(secure->items.value(kToken), "t-new");
    EXPECT_TRUE(auth->user());
    EXPECT_FALSE(auth->error());
}

// Any call through auth->api() that gets a 401 while signed in signs the user out: the user, the
// client token and the stored token are all cleared, and one notification is sent. The scripted
// path carries the /api/v1 prefix because the client joins its base URL with the relative path.
TEST_F(Auth, AnyUnauthorizedAnswerWhileSignedInEndsTheSession) {
    make();
    await(auth->bootstrap());
    signIn();
    notifications = 0;
    server.on("GET", "/api/v1/creator/home", {401, ""});
    EXPECT_THROW(await(auth->api().getJson("/creator/home", "F")), ApiException);
    EXPECT_FALSE(auth->user());
    EXPECT_EQ(auth->error(), "Session expired. Sign in again.");
    EXPECT_FALSE(secure->items.contains(kToken));
    EXPECT_EQ(notifications, 1);
    // Later 401s find nobody signed in and change nothing.
    EXPECT_THROW(await(auth->api().getJson("/creator/home", "F")), ApiException);
    EXPECT_EQ(notifications, 1);
}

// Sign-out clears the token even when the logout request cannot reach the server. It leaves the
// remembered stream alone, so signing in again finds s-1. Remembering an empty stream removes the
// preference key rather than storing an empty value.
TEST_F(Auth, SignOutKeepsTheRememberedStreamEvenWithTheServiceDown) {
    make();
    await(auth->bootstrap());
    signIn();
    await(auth->rememberStreamUuid("s-1"));
    EXPECT_EQ(prefs->strings.value(AuthState::kStreamKey), "s-1");

    // A second state shares the same preferences and storage but points at a closed port, with a
    // token set directly on its client.
    AuthState offline(prefs, secure, closedServiceUrl());
    offline.api().token = "t";
    await(offline.logout());
    EXPECT_EQ(offline.api().token, std::nullopt);

    server.on("POST", "/api/v1/auth/logout", {204, ""});
    await(auth->logout());
    EXPECT_FALSE(auth->user());
    EXPECT_FALSE(secure->items.contains(kToken));
    signIn();
    EXPECT_EQ(auth->streamUuid(), "s-1");

    await(auth->rememberStreamUuid(""));
    EXPECT_EQ(auth->streamUuid(), "");
    EXPECT_FALSE(prefs->strings.contains(AuthState::kStreamKey));
}

// The real keyring of the private session that scripts/test starts, and real
// settings on disk: the token is in the former and nowhere in the latter.
TEST_F(Auth, TokenLivesInTheKeyringNeverInSettings) {
    // Without a session bus there is no keyring to talk to, so the test skips rather than fails.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run through scripts/test";
    QTemporaryDir dir;
    const QString ini = dir.filePath("prefs.ini");
    auto settings = std::make_shared<engine::SettingsPreferences>(ini);
    // A fresh UUID in the service name keeps each run's keyring entries apart from earlier runs.
    const QString service = "VeltraneStudioTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto keyring = std::make_shared<KeychainSecureStorage>(service);
    AuthState real(settings, keyring, QString::fromStdString(server.url("/api/v1")));
    await(real.bootstrap());
    server.on("POST", "/api/v1/auth/login", {200, R"({"token":"t-keyring-secret","user":)" + kUserWithoutOrganisations + "}"});
    await(real.login("ada@example.org", "pw"));
    await(real.rememberStreamUuid("s-1"));

    // The token is read back from the keyring itself, while the raw ini bytes must hold the stream
    // id but not the token string.
    EXPECT_EQ(await(keyring->read(kToken)), "t-keyring-secret");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.contains("s-1"));
    EXPECT_FALSE(onDisk.contains("t-keyring-secret"));

    // A restart finds the session again through the keyring.
    server.on("GET", "/api/v1/me", {200, R"({"user":)" + kUserWithoutOrganisations + "}"});
    // A new state over the same settings and keyring restores the session through /me. Its logout
    // then removes the keyring entry.
    AuthState restarted(settings, keyring, QString::fromStdString(server.url("/api/v1")));
    await(restarted.bootstrap());
    EXPECT_TRUE(restarted.user());
    await(restarted.logout());
    EXPECT_EQ(await(keyring->read(kToken)), std::nullopt);
}
