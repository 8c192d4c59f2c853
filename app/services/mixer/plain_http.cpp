#include "app/services/mixer/plain_http.h"

#include "app/models/failure.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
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

QCoro::Task<DownloadResult> downloadToFile(QNetworkAccessManager& http, QUrl url, QString path) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(http.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) throw AppException(file->errorString());
    DownloadResult result;
    // Written as it arrives, so a long track never sits in memory whole.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&result, file, r = reply.get()] {
        const QByteArray chunk = r->readAll();
        result.bytes += chunk.size();
        file->write(chunk);
    });
    co_await reply.get();
    const QByteArray rest = reply->readAll();
    result.bytes += rest.size();
    file->write(rest);
    raiseIfUnanswered(reply.get());
    result.status = statusOf(reply.get());
    if (result.status >= 200 && result.status <= 299 && result.bytes > 0) {
        if (!file->commit()) throw AppException(file->errorString());
    } else {
        file->cancelWriting();
    }
    co_return result;
}
