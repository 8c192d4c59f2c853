/*
 * Waits as a coroutine until a caller's condition on a network reply holds. The reply's signals
 * re-test the condition, and a time limit bounds the wait. If the reply is destroyed meanwhile,
 * the wait ends in an error instead.
 */
#include "app/services/reply_wait.h"

#include "app/services/api_exception.h"

#include <QCoroSignal>
#include <QNetworkReply>
#include <QPointer>

QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::function<bool()> ready,
                               std::chrono::milliseconds limit) {
    if (ready()) co_return true;
    const QPointer<QNetworkReply> alive(reply);
    detail::ReplyWaiter waiter;
    // The connections use waiter as their context, so they are cut when waiter goes out of scope
    // at the coroutine's end, and check, which captures by reference, never runs after that.
    auto check = [&] {
        if (ready()) emit waiter.ready();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &waiter, check);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &waiter, check);
    QObject::connect(reply, &QNetworkReply::readyRead, &waiter, check);
    QObject::connect(reply, &QNetworkReply::finished, &waiter, check);
    // Resumed from the event loop, not from inside the destructor that is
    // tearing the client down.
    QObject::connect(reply, &QObject::destroyed, &waiter, &detail::ReplyWaiter::ready,
                     Qt::QueuedConnection);
    // An empty result means the limit passed before ready was emitted, so false is returned.
    auto result = co_await qCoro(&waiter, &detail::ReplyWaiter::ready, limit);
    if (!alive)
        throw HttpClientError(
            QStringLiteral("The request was cancelled: the studio closed its connection."));
    co_return result.has_value();
}
