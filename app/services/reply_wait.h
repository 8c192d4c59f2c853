#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class QNetworkReply;

// Resumes once `ready()` holds, checked now and after each signal of the
// reply (head, progress, end), or when `limit` has passed. True when ready.
// Raises HttpClientError when the reply is destroyed meanwhile (its network
// client went away): the caller must not touch it then.
QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::function<bool()> ready,
                               std::chrono::milliseconds limit);

namespace detail {
class ReplyWaiter : public QObject {
    Q_OBJECT
signals:
    void ready();
};
}  // namespace detail
