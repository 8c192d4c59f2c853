#pragma once

#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <functional>

namespace testsupport {

// A loopback TCP relay in front of a server whose answers come late, as over
// a slow network: every piece the server sends is held for `delay()` and
// passed on in order. Requests go through at once. Runs on the thread that
// made it, which must run an event loop.
class DelayingProxy : public QObject {
public:
    DelayingProxy(quint16 serverPort, std::function<std::chrono::milliseconds()> delay);

    quint16 port() const { return listener_.serverPort(); }
    // Pieces of answers still held back.
    int held() const { return held_; }

private:
    void relay(class QTcpSocket* client);

    quint16 serverPort_;
    std::function<std::chrono::milliseconds()> delay_;
    QTcpServer listener_;
    int held_ = 0;
};

}  // namespace testsupport
