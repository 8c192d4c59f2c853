/*
 * Gives console tests a ConsoleState built by make() from dependencies(): the authentication state
 * sits on the scripted server, and the fake engine, recorder and facilities are shared pointers
 * the test keeps. The server is declared first because the authentication state takes its address.
 * Helpers script the home and the library and gallery routes under /api/v1, and read back the
 * requests that were sent. The accessors at the end read state, so they need make() to have run.
 */
#pragma once

#include "app/console/console_state.h"
#include "app/services/auth_state.h"
#include "engine/messenger.h"
#include "tests/app/console/console_fakes.h"
#include "tests/app/console/fake_recorder.h"
#include "tests/support/async.h"
#include "tests/support/fake_facilities.h"
#include "tests/support/scripted_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Lets gtest print a QString as quoted text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace consoletest {

// The JSON is concatenated without escaping, so the arguments must not hold quotes.
inline std::string streamJson(const std::string& uuid, const std::string& title, const std::string& status = "offline") {
    return R"({"uuid":")" + uuid + R"(","title":")" + title + R"(","status":")" + status + R"("})";
}
// The home's two streams: the one most tests stand by on, and another.
inline const std::string kSunday = streamJson("s1", "Sunday Service");
inline const std::string kMidweek = streamJson("s2", "Midweek Prayer");

// A console state on a scripted service (signed in with token "tok"), a fake
// mixer engine and fake platform facilities.
struct ConsoleFixture : ::testing::Test {
    testsupport::ScriptedServer server;
    std::shared_ptr<testsupport::FakePreferences> preferences = std::make_shared<testsupport::FakePreferences>();
    std::shared_ptr<testsupport::FakeSecureStorage> secure =
        std::make_shared<testsupport::FakeSecureStorage>();
    AuthState auth{preferences, secure, QString::fromStdString(server.url("/api/v1"))};
    engine::Messenger messenger;
    std::shared_ptr<FakeFolders> folders = std::make_shared<FakeFolders>();
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::shared_ptr<FakeMixerEngine> engine = std::make_shared<FakeMixerEngine>();
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::chrono::steady_clock::time_point clockNow{};
    std::unique_ptr<ConsoleState> state;

    ConsoleFixture() { auth.api().token = QStringLiteral("tok"); }

    ConsoleDependencies dependencies() {
        return {auth, messenger, preferences, folders, picker, share,
                [this](MixerEmitter emitter) {
                    engine->attach(std::move(emitter));
                    return engine;
                },
                {}, [this] { return clockNow; }, recorder};
    }
    ConsoleState& make() {
        // Each call replaces any earlier state.
        state = std::make_unique<ConsoleState>(dependencies());
        return *state;
    }

    void answer(const std::string& method, const std::string& path, int status, std::string body) {
        server.on(method, "/api/v1" + path, {status, std::move(body)});
    }
    // A home with these streams (JSON texts), the first one current.
    void home(const std::vector<std::string>& streams, const std::string& extra = R"("can_broadcast":true)") {
        std::string list;
        // The texts are joined with commas. For example, home({kSunday}) answers
        // {"streams":[…s1…],"stream":{…s1…},"can_broadcast":true}. With no streams, the "stream"
        // key is left out.
        for (const auto& s : streams) list += (list.empty() ? "" : ",") + s;
        answer("GET", "/creator/home",
               200, R"({"streams":[)" + list + "]" + (streams.empty() ? "" : R"(,"stream":)" + streams.front()) +
                        (extra.empty() ? "" : "," + extra) + "}");
    }
    void remember(const QString& uuid) { testsupport::await(auth.rememberStreamUuid(uuid)); }
    // Empty library and gallery for a stream, so start-up runs quietly.
    void quietStream(const std::string& uuid) {
        answer("GET", "/streams/" + uuid + "/library", 200, R"({"assets":[]})");
        answer("GET", "/streams/" + uuid + "/gallery", 200, R"({"images":[]})");
    }
    // The body of the last request to `path` (under /api/v1).
    std::string lastBodyTo(const std::string& path) const {
        std::string body;
        // The last match wins, whatever its method. The result is empty when no request reached
        // the path.
        for (const auto& r : server.requests())
            if (r.path == "/api/v1" + path) body = r.body;
        return body;
    }
    std::vector<std::string> requestPaths() const {
        std::vector<std::string> paths;
        // Each entry reads like "GET /api/v1/creator/home", in the order the requests arrived.
        for (const auto& r : server.requests()) paths.push_back(r.method + " " + r.path);
        return paths;
    }
    const ConsoleState::Fields& f() const { return state->fields(); }
    const BroadcastSession::Fields& s() const { return state->session().fields(); }
    const QString& status() const { return state->statusLine().status(); }
    const std::optional<QString>& error() const { return state->statusLine().error(); }
    QString shownError() const { return error().value_or(QString()); }
};

}  // namespace consoletest
