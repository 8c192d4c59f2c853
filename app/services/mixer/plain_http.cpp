#include "app/services/mixer/plain_http.h"

#include "app/models/failure.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A transport failure without any HTTP answer.
void raiseIfUnanswered(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError && statusOf(reply) == 0) throw AppException(reply->errorString());
}

}  // namespace

QCoro::Task<PlainReply> plainRequest(QNetworkAccessManager& http, QByteArray method, QUrl url,
                                     QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                     std::optional<std::chrono::milliseconds> limit) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        http.sendCustomRequest(request, method, body), [](QNetworkReply* r) { r->deleteLater(); });
    if (limit) QTimer::singleShot(*limit, reply.get(), &QNetworkReply::abort);
    co_await reply.get();
    raiseIfUnanswered(reply.get());
    co_return PlainReply{statusOf(reply.get()), reply->readAll(), reply->rawHeader("Location")};
}

