/*
 * Fetches a file in two steps. requestDownload sends GETs and handles redirects by hand until it
 * gets an answer that is not a redirect it can follow, then returns that reply once its head is
 * in. saveDownload takes such a reply and streams the body into a QSaveFile, which replaces the
 * target only when the body is complete. requestDownload counts one limit against a clock across
 * every hop, while saveDownload gives its limit to a single waitForReply.
 */
#include "app/services/api_client_download.h"

#include "app/services/api_exception.h"
#include "app/services/reply_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>

namespace {

// Five redirects are followed; the sixth in a row raises instead.
constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The part of the overall limit still left, never below zero: a 30000 ms limit after 31000 ms
// gives 0, not -1000.
std::chrono::milliseconds remaining(const QElapsedTimer& clock, std::chrono::milliseconds limit) {
    return std::max(std::chrono::milliseconds(0),
                    limit - std::chrono::milliseconds(clock.elapsed()));
}

}  // namespace

QCoro::Task<DownloadHead> requestDownload(QNetworkAccessManager& http, QUrl url,
                                          QList<QPair<QByteArray, QByteArray>> headers,
                                          std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    // This is the first URL asked for, so every hop's origin check compares against it rather than
    // against the previous hop.
    const QUrl origin = url;
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        // The manual policy stops the network layer from following redirects, so the checks below
        // decide each hop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        ReplyPtr reply(http.get(request));
        QNetworkReply* r = reply.get();
        // The status appears once the head has arrived, so the wait can end before the body has
        // been read.
        const auto hasStatus = [r] {
            return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        };
        // Each hop waits only for what is left of the one limit, so redirects cannot stretch it;
        // on timeout the reply is aborted and returned flagged rather than raised.
        if (!co_await waitForReply(r, [&] { return hasStatus() || r->isFinished(); },
                                   remaining(clock, limit))) {
            r->abort();
            co_return DownloadHead{std::move(reply), true};
        }
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = r->rawHeader("Location");
        // A reply that finished without a status, a status that is not a redirect, or a redirect
        // with no Location is returned as the final head.
        if (!hasStatus() || !isRedirect(status) || location.isEmpty())
            co_return DownloadHead{std::move(reply), false};

        // The redirect's body is not wanted; the aborted reply is deleted later when this hop's
        // ReplyPtr goes out of scope.
        r->abort();
        if (hop + 1 > kMaxRedirects)
            throw HttpClientError(QStringLiteral("The download was redirected too many times."));
        // Location may be relative, so it is resolved against the current URL: /files/a.mp3
        // becomes an absolute address on the same host.
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        const bool web = next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
        // Only http and https are followed, and an https hop may never step down to http.
        if (!web || (url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http")))
            throw HttpClientError(QStringLiteral("The download was redirected to an unsafe address."));
        // The header list is changed in place, so once a hop leaves the first origin the
        // Authorization header stays gone, even if a later hop comes back.
        if (!sameOrigin(next, origin))
            headers.removeIf([](const auto& header) {
                return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
            });
        url = next;
    }
}

QCoro::Task<qint64> saveDownload(QNetworkReply* reply, QString path,
                                 std::chrono::milliseconds limit) {
    // QSaveFile writes a temporary file beside the target, so the folder has to exist first.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw HttpClientError(QStringLiteral("The folder for %1 cannot be created.").arg(path));
    // Shared pointers keep the file and the counters alive inside the drain lambda that the
    // readyRead connection copies.
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) throw HttpClientError(file->errorString());
    auto written = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);
    // After a failed write, later chunks are still read and then dropped, so the reply's buffer
    // does not keep growing.
    auto drain = [reply, file, written, writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || *writeFailed) return;
        if (file->write(chunk) != chunk.size()) *writeFailed = true;
        *written += chunk.size();
    };
    // Picks up bytes that were already buffered before the readyRead connection is made.
    drain();
    // Written as it arrives, so a long track never sits in memory whole.
    const auto connection = QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    // Named, not built inside the co_await: GCC 12 destroys a lambda's copied
    // captures there twice.
    auto waiting = waitForReply(
        reply, [reply, writeFailed] { return reply->isFinished() || *writeFailed; }, limit);
    // The wait ends when the reply finishes, when a write fails, or when the limit passes; false
    // means the limit passed.
    const bool done = co_await std::move(waiting);
    // Disconnecting before the last drain means a late readyRead cannot drain a second time.
    QObject::disconnect(connection);
    if (!done) {
        reply->abort();
        // cancelWriting discards the temporary file, so any file already at path stays untouched.
        file->cancelWriting();
        throw DownloadTimedOut();
    }
    drain();
    if (*writeFailed) {
        const QString why = file->errorString();
        reply->abort();
        file->cancelWriting();
        throw HttpClientError(why);
    }
    // A body cut off before its announced end is an error here, not an end.
    if (reply->error() != QNetworkReply::NoError) {
        file->cancelWriting();
        throw HttpClientError(reply->errorString());
    }
    // The network layer does not always call a dropped connection an error:
    // the announced length decides (a compressed body announces another one).
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // If any encoding other than identity is used, the announced length counts encoded bytes, so
    // the check is skipped. With no encoding, 5000 bytes announced and 3100 written raises.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (announced.isValid() && (encoding.isEmpty() || encoding == "identity") &&
        announced.toLongLong() != *written) {
        file->cancelWriting();
        throw HttpClientError(QStringLiteral("The connection closed after %1 of %2 bytes.")
                                  .arg(*written)
                                  .arg(announced.toLongLong()));
    }
    // Only commit puts the temporary file in place of path; if commit fails, path is left as it
    // was.
    if (!file->commit()) throw HttpClientError(file->errorString());
    co_return *written;
}
