#include "app/services/reply_wait.h"

#include <QCoroSignal>
#include <QNetworkReply>

QCoro::Task<bool> waitForReply(QNetworkReply* reply, std::function<bool()> ready,
                               std::chrono::milliseconds limit) {
    if (ready()) co_return true;
    detail::ReplyWaiter waiter;
    auto check = [&] {
        if (ready()) emit waiter.ready();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &waiter, check);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &waiter, check);
    QObject::connect(reply, &QNetworkReply::readyRead, &waiter, check);
    QObject::connect(reply, &QNetworkReply::finished, &waiter, check);
    auto result = co_await qCoro(&waiter, &detail::ReplyWaiter::ready, limit);
    co_return result.has_value();
}
