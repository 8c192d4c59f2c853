/*
 * Talks to a JSON HTTP service. Each call builds a request with request() and headers() and sends
 * it through send(). send() waits with requestTimeout and turns transport failures into sentences
 * for the operator. json() then decodes the body by its charset and parses it. It either returns
 * the object or throws ApiException with the service's message and status, running onUnauthorized
 * first on a 401. The bearer token is shared state: login sets it, logout clears it, and
 * authenticated requests carry it. Uploads and downloads wait on their own paths with
 * transferTimeout.
 */
#include "app/services/api_client.h"

#include "app/services/api_client_download.h"
#include "app/services/operation_support.h"
#include "app/services/reply_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

namespace {

const QString kTimedOut = QStringLiteral("Request timed out. Check your connection and try again.");
const QString kNetworkUnavailable =
    QStringLiteral("Network unavailable. Check your connection and try again.");
const QString kSecureFailed = QStringLiteral("Secure connection failed. Check your network or VPN.");
const QString kSessionExpired = QStringLiteral("Session expired. Sign in again.");
const QString kGenericInvalid = QStringLiteral("The given data was invalid.");

// NoError passes as well. As a result, a 2xx reply and a reply with an error status both go on to
// json() rather than being raised here.
bool isHttpStatusError(QNetworkReply::NetworkError e) {
    // The stack reports a received status of 4xx/5xx through these codes;
    // they are answers, not transport failures.
    return e == QNetworkReply::NoError ||
           (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

// Raises the operator's sentence for a transport failure, or the stack's own
// error for anything it does not recognise.
[[noreturn]] void raiseTransportFailure(const QNetworkReply& reply) {
    switch (reply.error()) {
        case QNetworkReply::TimeoutError:
        // An aborted reply reports a cancel, so it is read as a timeout as well.
        case QNetworkReply::OperationCanceledError:
            throw ApiException(kTimedOut);
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            throw ApiException(kNetworkUnavailable);
        case QNetworkReply::SslHandshakeFailedError:
            throw ApiException(kSecureFailed);
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            // Protocol and redirect failures keep the stack's own wording behind a prefix.
            throw ApiException(QStringLiteral("Network error: ") + reply.errorString());
        default:
            // This is HttpClientError, not ApiException, so a handler that catches only
            // ApiException does not see it.
            throw HttpClientError(reply.errorString());
    }
}

bool hasStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

HttpResponse responseOf(QNetworkReply& reply) {
    return {statusOf(reply), reply.readAll(), reply.rawHeader("Content-Type")};
}

// Example: a content type of application/json; charset="UTF-8" gives mime "application/json" and
// charset UTF-8. With no charset, JSON is decoded as UTF-8 and anything else as Latin-1. An
// unknown charset name falls back to Latin-1. A decoding error throws CharsetError naming the
// charset.
QString decodeBody(const HttpResponse& response) {
    QByteArray mime = response.contentType;
    QByteArray charset;
    if (int semi = mime.indexOf(';'); semi >= 0) {
        for (const QByteArray& param : mime.mid(semi + 1).split(';')) {
            QByteArray p = param.trimmed();
            // The parameter name is matched without regard to case and quotes are stripped. If
            // charset appears twice, the last one wins.
            if (p.toLower().startsWith("charset=")) charset = p.mid(8).trimmed().replace('"', "");
        }
        mime = mime.left(semi);
    }
    mime = mime.trimmed().toLower();
    if (charset.isEmpty()) charset = mime == "application/json" ? "utf-8" : "latin1";
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::Latin1);
    QString text = decoder.decode(response.body);
    if (decoder.hasError()) throw CharsetError(QString::fromLatin1(charset));
    return text;
}

bool is2xx(int status) { return status >= 200 && status <= 299; }

}  // namespace

ApiClient::ApiClient(QString baseUrl, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)) {}

ApiClient::~ApiClient() = default;

// Accept is always JSON. Authorization is added only when auth is asked for and the token is set
// and non-empty.
HeaderList ApiClient::headers(bool auth, const std::optional<QByteArray>& contentType) const {
    HeaderList h{{"Accept", "application/json"}};
    if (contentType) h.append({"Content-Type", *contentType});
    if (auth && token && !token->isEmpty()) h.append({"Authorization", "Bearer " + token->toUtf8()});
    return h;
}

QNetworkRequest ApiClient::request(const QString& path, const HeaderList& headers,
                                   const QueryItems& query) const {
    // The path is joined onto baseUrl_ as plain text.
    QUrl url(baseUrl_ + path);
    if (!query.isEmpty()) {
        QByteArray encoded;
        for (const auto& [key, value] : query) {
            if (!encoded.isEmpty()) encoded += '&';
            // Keys and values are percent-encoded one by one, so an '&' or '=' inside a value
            // cannot split the query. The order of query is kept.
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    QNetworkRequest req(url);
    for (const auto& [name, value] : headers) req.setRawHeader(name, value);
    return req;
}

QCoro::Task<HttpResponse> ApiClient::send(QNetworkReply* raw) {
    ReplyPtr reply(raw);
    QNetworkReply* r = reply.get();
    // On timeout the reply is aborted before the timeout sentence is thrown.
    if (!co_await waitForReply(r, [r] { return r->isFinished(); }, requestTimeout)) {
        r->abort();
        throw ApiException(kTimedOut);
    }
    // A reply with no status, or with an error outside the status codes, is a transport failure.
    // Otherwise status and body are returned even for 4xx and 5xx, and json() judges them.
    if (!hasStatus(*r) || !isHttpStatusError(r->error())) raiseTransportFailure(*r);
    co_return responseOf(*r);
}

// Only a JSON object passes. Arrays, strings, numbers and null give nothing.
std::optional<Json> ApiClient::asJsonMap(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    return value;
}

// The search order is: a non-empty "message" other than the generic sentence; then the first entry
// of "errors" (its first element if it is an array); then the fallback. Example: {"message": "The
// given data was invalid.", "errors": {"email": ["Taken"]}} gives "Taken".
QString ApiClient::extractMessage(const std::optional<Json>& body, const QString& fallback) {
    if (!body) return fallback;
    auto message = body->find("message");
    if (message != body->end() && message->is_string()) {
        QString text = QString::fromStdString(message->get<std::string>());
        if (!text.isEmpty() && text != kGenericInvalid) return text;
    }
    auto errors = body->find("errors");
    if (errors != body->end() && errors->is_object() && !errors->empty()) {
        const Json& first = errors->begin().value();
        if (first.is_array() && !first.empty()) return jsonread::textForm(first.front());
        if (!first.is_null()) return jsonread::textForm(first);
    }
    return fallback;
}

QCoro::Task<> ApiClient::runUnauthorized() {
    // Does nothing when no handler is set.
    if (onUnauthorized) co_await onUnauthorized();
}

// An empty body, unparsable text or a non-object value counts as no body. A 2xx answer then yields
// an empty object, and an error status yields the fallback text.
QCoro::Task<Json> ApiClient::json(HttpResponse response, QString fallback) {
    QString text = decodeBody(response);
    std::optional<Json> map;
    if (!text.isEmpty()) {
        Json parsed = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded()) map = asJsonMap(parsed);
    }
    if (is2xx(response.status)) co_return map.value_or(Json::object());
    if (response.status == 401) {
        // The handler is awaited before the throw, so it has finished by the time the caller sees
        // the error.
        co_await runUnauthorized();
        throw ApiException(extractMessage(map, kSessionExpired), 401);
    }
    throw ApiException(extractMessage(map, fallback), response.status);
}

// Waits only for the answer, because the body was already sent in postMultipart. Failures here
// raise HttpClientError, not the sentences for the operator.
QCoro::Task<Json> ApiClient::parseMultipart(QNetworkReply* raw, QString fallback) {
    ReplyPtr reply(raw);
    QNetworkReply* r = reply.get();
    if (!co_await waitForReply(r, [r] { return r->isFinished(); }, transferTimeout)) {
        r->abort();
        throw HttpClientError(QStringLiteral("The upload's answer did not arrive in time."));
    }
    if (!hasStatus(*r) || !isHttpStatusError(r->error())) throw HttpClientError(r->errorString());
    co_return co_await json(responseOf(*r), fallback);
}

QCoro::Task<Json> ApiClient::getJson(QString path, QString fallback, QueryItems query) {
    auto response = co_await send(http_.get(request(path, headers(true), query)));
    co_return co_await json(std::move(response), fallback);
}

QCoro::Task<Json> ApiClient::deleteJson(QString path, QString fallback) {
    auto response = co_await send(http_.deleteResource(request(path, headers(true))));
    co_return co_await json(std::move(response), fallback);
}

QCoro::Task<Json> ApiClient::postJson(QString path, std::optional<Json> body, QString fallback) {
    // Without a body, an empty post is sent with no Content-Type.
    QNetworkReply* reply =
        body ? http_.post(request(path, headers(true, "application/json")),
                          QByteArray::fromStdString(body->dump()))
             : http_.post(request(path, headers(true)), QByteArray());
    auto response = co_await send(reply);
    co_return co_await json(std::move(response), fallback);
}

QCoro::Task<Json> ApiClient::putJson(QString path, Json body, QString fallback) {
    auto response = co_await send(http_.put(request(path, headers(true, "application/json")),
                                            QByteArray::fromStdString(body.dump())));
    co_return co_await json(std::move(response), fallback);
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, QHttpMultiPart* multipart,
                                           QString fallback, QueryItems query,
                                           QPointer<UploadControl> control) {
    QNetworkReply* reply = http_.post(request(path, headers(true), query), multipart);
    // The multipart is parented to the reply, so it lasts as long as the reply does.
    multipart->setParent(reply);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [reply, control](qint64 sent, qint64 total) {
                         // Marks that the last byte has left; sentWhole reads this mark to end the
                         // first wait.
                         if (total > 0 && sent == total) reply->setProperty("uploaded", true);
                         if (control) emit control->progress(sent, total);
                     });
    auto sentWhole = [reply] { return reply->property("uploaded").toBool(); };
    if (control) {
        // Once the file's last byte is out the service may hold the upload:
        // the answer is still needed to undo it.
        auto stop = [reply, control] {
            // Aborts only while bodySent is false.
            if (control && !control->bodySent()) reply->abort();
        };
        QObject::connect(control, &UploadControl::cancelRequested, reply, stop);
        // Covers a cancel requested before the connect above, which would otherwise go unseen.
        if (control->cancelled()) stop();
    }
    // The sending gets its own limit, then the answer gets another.
    bool sent = co_await waitForReply(
        reply, [reply, sentWhole] { return reply->isFinished() || sentWhole(); }, transferTimeout);
    // A cancel before the body was sent ends in UploadCancelled, whether or not the wait finished.
    if (control && control->cancelled() && !control->bodySent()) {
        reply->deleteLater();
        throw UploadCancelled();
    }
    // Neither finished nor fully sent within transferTimeout.
    if (!sent) {
        reply->abort();
        reply->deleteLater();
        throw HttpClientError(QStringLiteral("The upload did not finish in time."));
    }
    // parseMultipart takes over the reply and waits again, with a fresh transferTimeout, for the
    // answer.
    co_return co_await parseMultipart(reply, fallback);
}

QCoro::Task<> ApiClient::downloadLibraryAssetFile(QString streamUuid, qint64 assetId,
                                                  QString filePath) {
    // The URL is built here without request(). Accept is any type, and the token is added under
    // the same rule as in headers().
    const QUrl url(
        baseUrl_ + apiops::streamPath(streamUuid, QStringLiteral("/library/%1/file").arg(assetId)));
    HeaderList headers{{"Accept", "*/*"}};
    if (token && !token->isEmpty()) headers.append({"Authorization", "Bearer " + token->toUtf8()});

    DownloadHead head = co_await requestDownload(http_, url, headers, transferTimeout);
    QNetworkReply* r = head.reply.get();
    // A timeout while waiting for the head is checked before the status is read.
    if (head.timedOut) throw ApiException(kTimedOut);
    if (!hasStatus(*r)) raiseTransportFailure(*r);
    const int status = statusOf(*r);
    // A 401 or non-2xx answer aborts the body transfer before throwing, so no file is written.
    if (status == 401) {
        r->abort();
        co_await runUnauthorized();
        throw ApiException(kSessionExpired, 401);
    }
    if (!is2xx(status)) {
        r->abort();
        throw ApiException(QStringLiteral("Could not download that track."), status);
    }
    try {
        co_await saveDownload(r, filePath, transferTimeout);
    } catch (const DownloadTimedOut&) {
        throw ApiException(kTimedOut);
    }
}

QCoro::Task<AppUser> ApiClient::me() {
    Json map = co_await getJson(QStringLiteral("/me"), QStringLiteral("Session expired"));
    auto user = map.contains("user") ? asJsonMap(map["user"]) : std::nullopt;
    // An answer without a "user" object is reported as an expired session, with no status.
    if (!user) throw ApiException(QStringLiteral("Session expired"));
    co_return AppUser::fromJson(*user);
}

QCoro::Task<LoginResult> ApiClient::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = email.trimmed().toStdString();
    body["password"] = password.toStdString();
    body["device_name"] = "veltrane-studio-desktop";
    // Sent without Authorization, since headers is called with auth false.
    auto response = co_await send(http_.post(request(QStringLiteral("/auth/login"),
                                                     headers(false, "application/json")),
                                             QByteArray::fromStdString(body.dump())));
    Json map = co_await json(std::move(response), QStringLiteral("Login failed"));
    auto tokenIt = map.find("token");
    QString newToken = tokenIt != map.end() && tokenIt->is_string()
                           ? QString::fromStdString(tokenIt->get<std::string>())
                           : QString();
    auto user = map.contains("user") ? asJsonMap(map["user"]) : std::nullopt;
    if (newToken.isEmpty() || !user) throw ApiException(QStringLiteral("Login response was incomplete."));
    // The user is read before the token is stored, so if fromJson throws the previous token stays.
    AppUser appUser = AppUser::fromJson(*user);
    token = newToken;
    co_return LoginResult{newToken, appUser};
}

QCoro::Task<> ApiClient::logout() {
    if (token) {
        try {
            co_await send(http_.post(request(QStringLiteral("/auth/logout"), headers(true)),
                                     QByteArray()));
        } catch (...) {
            // The local session ends whether or not the service heard of it.
        }
    }
    // With no token no request is sent; in every case the token ends up cleared.
    token.reset();
}
