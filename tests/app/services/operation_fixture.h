/*
 * Shared fixture for ApiClient operation tests. Routes are scripted on a ScriptedServer under
 * /api/v1, and the client's token is set up front. apiFailureOf turns a task's ApiException into a
 * value that tests can compare.
 */
#pragma once

#include "app/services/api_client.h"
#include "tests/support/async.h"
#include "tests/support/scripted_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

// A client signed in with token "tok" against a scripted server, and a small
// file to upload.
class Operations : public ::testing::Test {
protected:
    // Runs after every member is built, so dir exists and uploadPath is set; the file is closed
    // when the QFile leaves scope.
    Operations() {
        api.token = QStringLiteral("tok");
        QFile file(uploadPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(uploadBytes);
    }

    // Paths are given without the /api/v1 prefix, matching the base the client was built with.
    void answer(const std::string& method, const std::string& path, int status, std::string body) {
        server.on(method, "/api/v1" + path, {status, std::move(body)});
    }
    testsupport::RecordedRequest sent() const { return server.last().value(); }

    testsupport::ScriptedServer server;
    // server is declared before api, so its url exists when api is built; dir likewise comes
    // before uploadPath.
    ApiClient api{QString::fromStdString(server.url("/api/v1"))};
    QTemporaryDir dir;
    const QString uploadPath = dir.filePath(QStringLiteral("hymn.mp3"));
    // Built with an explicit length because the bytes hold a zero byte.
    const QByteArray uploadBytes = QByteArray("ID3\x00\x01binary\r\n--x\r\n", 20);
};

struct ApiFailure {
    QString message;
    std::optional<int> status;
    bool operator==(const ApiFailure&) const = default;
};

// Lets gtest print an ApiFailure in failure messages, printing none when there is no status.
inline void PrintTo(const ApiFailure& f, std::ostream* os) {
    *os << '"' << f.message.toStdString() << "\" status "
        << (f.status ? std::to_string(*f.status) : std::string("none"));
}

// The ApiException the task raised; a test failure when it raised none.
template <class T>
ApiFailure apiFailureOf(QCoro::Task<T>&& task) {
    try {
        testsupport::await(std::move(task));
    } catch (const ApiException& e) {
        // Exceptions of other types are not caught and leave the test.
        return {e.message(), e.statusCode()};
    }
    // A task that finished without throwing counts as a test failure and gives an empty ApiFailure
    // with no status.
    ADD_FAILURE() << "no ApiException";
    return {};
}
