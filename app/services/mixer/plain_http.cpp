#include "app/services/mixer/plain_http.h"

#include "app/models/failure.h"
#include "engine/facilities/completion.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// Resumes once the reply has finished, from the event loop rather than inside
// the reply's own signal: the caller may end its manager, and the reply with
// it, as soon as the request is over, and abort() goes on using the reply
// after that signal.
QCoro::Task<> finished(QNetworkReply* reply) {
    if (reply->isFinished()) co_return;
    engine::Completion<> done;
    QObject::connect(reply, &QNetworkReply::finished, QCoreApplication::instance(), [done] { done.resolve(); },
                     Qt::QueuedConnection);
    co_await done;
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
    co_await finished(reply.get());
    raiseIfUnanswered(reply.get());
    co_return PlainReply{statusOf(reply.get()), reply->readAll(), reply->rawHeader("Location")};
}

