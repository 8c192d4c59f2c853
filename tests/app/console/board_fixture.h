/*
 * Members are built in declaration order, and that order matters: the server comes first so the
 * client can take its address, and the board comes last because it is handed the client, the clock
 * and the recognizer. Tests script a route with answer(), run the board's panels, then read back
 * what was sent with sentTo() and queryValue(). Every answer and every check is scoped to stream
 * s1's routes.
 */
#pragma once

#include "app/console/church_live_board_state.h"
#include "app/services/api_client.h"
#include "app/console/manual_clock.h"
#include "tests/app/console/fake_speech_recognizer.h"
#include "tests/support/async.h"
#include "tests/support/scripted_server.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// A live board of stream "s1" against a scripted service that records every
// request, with time in the test's hands.
class Board : public ::testing::Test {
protected:
    Board() { api.token = QStringLiteral("tok"); }

    // Scripts the answer of one route of stream s1, e.g. ("POST", "/scripture").
    void answer(const std::string& method, const std::string& route, std::string body,
                int status = 200, std::chrono::milliseconds delay = {}) {
        // The stream's path is prefixed here, so ("GET", "/songs") scripts GET
        // /api/v1/streams/s1/songs. Every answer is sent as JSON, and a non-zero delay holds it
        // back, for tests about late replies.
        server.on(method, "/api/v1/streams/s1" + route,
                  {status, std::move(body), "application/json", {}, delay});
    }
    // The requests sent to one route, in order.
    std::vector<testsupport::RecordedRequest> sentTo(const std::string& method,
                                                     const std::string& route) const {
        std::vector<testsupport::RecordedRequest> found;
        // Only the path is compared, not the query string; the query is kept apart and read with
        // queryValue().
        for (auto& r : server.requests())
            if (r.method == method && r.path == "/api/v1/streams/s1" + route) found.push_back(r);
        return found;
    }
    static QString queryValue(const testsupport::RecordedRequest& r, const QString& key) {
        // QUrlQuery gives an empty string when the key is missing, so a missing parameter and an
        // empty one look the same here.
        return QUrlQuery(QString::fromStdString(r.query)).queryItemValue(key, QUrl::FullyDecoded);
    }

    ScripturePanelState& scripture() { return board->scripture(); }
    SongPanelState& songs() { return board->songs(); }
    LiveBoardSync& sync() { return board->sync(); }

    testsupport::ScriptedServer server;
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
    ManualClock clock;
    std::shared_ptr<testsupport::FakeSpeechRecognizer> recognizer =
        std::make_shared<testsupport::FakeSpeechRecognizer>();
    std::unique_ptr<ChurchLiveBoardState> board = std::make_unique<ChurchLiveBoardState>(
        api, QStringLiteral("s1"), nullptr, clock, NdiPlatform{}, SpeechPlatform(recognizer));
};

// Service answers the tests share.
namespace answers {
inline std::string scripture(const std::string& ref, const std::string& text,
                             const std::string& board = "\"scripture\"") {
    // Built by plain concatenation with no escaping, so ref and text must not contain quotes. The
    // board argument is raw JSON. For example, scripture("John 3:16", "For God") gives
    // {"scripture":{"ref":"John 3:16","text":"For God"},"live_board":"scripture"}.
    return R"({"scripture":{"ref":")" + ref + R"(","text":")" + text + R"("},"live_board":)" +
           board + "}";
}
inline std::string failure(const std::string& message) {
    return R"({"message":")" + message + R"("})";
}
}  // namespace answers
