/*
 * Relays each accepted loopback client to its own new connection to the server port. Client bytes
 * pass through at once, while server bytes are queued with a due time taken from delay_. Each
 * client gets a Pair, whose single-shot timer drains due pieces in order, and held_ counts queued
 * pieces across all pairs. The server socket is a child of the client socket, and the handlers use
 * the client as context, so they go when the client is deleted after it disconnects.
 */
#include "tests/support/delaying_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// One client's connection and its server's answers waiting to go.
struct Pair {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> server;
    std::deque<std::pair<Clock::time_point, QByteArray>> waiting;
    Clock::time_point last{};
    bool serverGone = false;
    QTimer timer;
};

}  // namespace

DelayingProxy::DelayingProxy(quint16 serverPort, std::function<std::chrono::milliseconds()> delay)
    : serverPort_(serverPort), delay_(std::move(delay)) {
    // Port 0 lets the system pick a free port, which port() reports.
    listener_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&listener_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = listener_.nextPendingConnection()) relay(client);
    });
}

void DelayingProxy::relay(QTcpSocket* client) {
    auto pair = std::make_shared<Pair>();
    pair->client = client;
    // Parenting the server socket to the client ties its lifetime to the client's.
    pair->server = new QTcpSocket(client);
    pair->timer.setSingleShot(true);
    client->setParent(this);

    // Passes on what is due, then waits for the next piece; the client
    // hears the server close only after the last piece.
    auto drain = [this, raw = pair.get()] {
        const auto now = Clock::now();
        while (!raw->waiting.empty() && raw->waiting.front().first <= now) {
            if (raw->client) raw->client->write(raw->waiting.front().second);
            raw->waiting.pop_front();
            --held_;
        }
        if (!raw->waiting.empty())
            raw->timer.start(std::chrono::ceil<std::chrono::milliseconds>(raw->waiting.front().first - now));
        else if (raw->serverGone && raw->client)
            raw->client->disconnectFromHost();
    };
    QObject::connect(&pair->timer, &QTimer::timeout, client, drain);
    // The handlers use a raw pointer; the Pair itself stays alive through the shared_ptr held by
    // the disconnected handler below.
    QObject::connect(pair->server, &QTcpSocket::readyRead, client, [this, raw = pair.get(), drain] {
        const QByteArray bytes = raw->server->readAll();
        if (bytes.isEmpty()) return;
        // In order: never before the piece ahead of it.
        raw->last = std::max(raw->last, Clock::now() + delay_());
        raw->waiting.emplace_back(raw->last, bytes);
        ++held_;
        // If the timer is running, it is already waiting on an earlier piece and will drain this
        // one in turn.
        if (!raw->timer.isActive()) drain();
    });
    QObject::connect(pair->server, &QTcpSocket::disconnected, client, [raw = pair.get(), drain] {
        raw->serverGone = true;
        drain();
    });
    QObject::connect(client, &QTcpSocket::readyRead, client, [raw = pair.get()] {
        if (raw->server) raw->server->write(raw->client->readAll());
    });
    QObject::connect(client, &QTcpSocket::disconnected, this, [this, pair] {
        // Pieces never sent are taken off held_, so held() counts only queues that are still live.
        held_ -= int(pair->waiting.size());
        pair->waiting.clear();
        pair->timer.stop();
        if (pair->client) pair->client->deleteLater();
    });
    pair->server->connectToHost(QHostAddress::LocalHost, serverPort_);
}

}  // namespace testsupport
