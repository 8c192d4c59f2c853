#include "app/services/mixer/plain_http.h"

#include "tests/support/async.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A server on loopback that answers each request with `answer`, or keeps
// the connection open without a word when `answer` is empty.
struct LoopbackServer {
    explicit LoopbackServer(QByteArray answer) {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this, answer] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                if (answer.isEmpty()) continue;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                    // The request is small enough to arrive at once.
                    socket->readAll();
                    socket->write(answer);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/whip").arg(server.serverPort())); }
    QTcpServer server;
};

// A manager that tells whether it ended inside the finished signal of one of
// its replies: ending there frees the reply while the reply is still at work.
class WatchedManager : public QNetworkAccessManager {
public:
    explicit WatchedManager(bool& endedInsideASignal) : endedInsideASignal_(endedInsideASignal) {}
    ~WatchedManager() override { endedInsideASignal_ = *signalling_; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        // Connected before anyone awaits the reply, so it runs first; the
        // signal counts as under way until the event loop runs again.
        connect(reply, &QNetworkReply::finished, [signalling = signalling_] {
            *signalling = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [signalling] { *signalling = false; },
                                      Qt::QueuedConnection);
        });
        return reply;
    }

private:
    bool& endedInsideASignal_;
    std::shared_ptr<bool> signalling_ = std::make_shared<bool>(false);
};

}  // namespace

// A retry makes its request on a manager of its own and drops it as soon as
// the request ends, however it ends: a time limit (the reply aborted) or an
// answer. What runs after the request must not run inside the reply's own
// signal, where the manager's end takes the reply with it mid-call.
TEST(PlainRequest, TheManagerMayEndAsSoonAsTheRequestDoes) {
    const struct {
        const char* name;
        QByteArray answer;
        int status;
    } cases[] = {
        {"no answer within the limit", {}, 0},
        {"an answer", "HTTP/1.1 409 Conflict\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}", 409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.answer);
        bool endedInsideASignal = false;
        auto http = std::make_unique<WatchedManager>(endedInsideASignal);
        auto request = [](std::unique_ptr<WatchedManager>& http, QUrl url) -> QCoro::Task<int> {
            int status = 0;
            try {
                status = (co_await plainRequest(*http, "POST", url, {}, "offer", 200ms)).status;
            } catch (const std::exception&) {
            }
            http.reset();
            co_return status;
        };
        EXPECT_EQ(testsupport::await(request(http, server.url())), c.status);
        EXPECT_FALSE(http);
        EXPECT_FALSE(endedInsideASignal);
    }
}
