#pragma once

#include "app/models/account.h"
#include "app/models/broadcast.h"
#include "app/models/json_fwd.h"
#include "app/models/listen_page.h"
#include "app/models/media.h"
#include "app/services/api_exception.h"
#include "app/services/api_results.h"
#include "app/services/upload_control.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;
class QNetworkReply;

// A complete answer of the service.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
// Query parameters in order, percent-encoded when the URL is built.
using QueryItems = QList<QPair<QString, QString>>;

struct LoginResult {
    QString token;
    AppUser user;
};

// The one client of the streaming service's HTTP JSON API.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(QString baseUrl, QObject* parent = nullptr);
    ~ApiClient() override;

    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds transferTimeout{std::chrono::seconds(600)};
    std::optional<QString> token;
    // Run, and waited for, before any 401 failure is raised.
    std::function<QCoro::Task<>()> onUnauthorized;

    const QString& baseUrl() const { return baseUrl_; }
    QNetworkAccessManager& httpClient() { return http_; }

    HeaderList headers(bool auth = false,
                       const std::optional<QByteArray>& contentType = std::nullopt) const;
    // A request for an operation path (appended to the base URL as text),
    // with the query percent-encoded.
    QNetworkRequest request(const QString& path, const HeaderList& headers,
                            const QueryItems& query = {}) const;

    // Waits at most requestTimeout; maps transport failures to ApiException.
    QCoro::Task<HttpResponse> send(QNetworkReply* reply);
    QCoro::Task<Json> json(HttpResponse response, QString fallback);
    static QString extractMessage(const std::optional<Json>& body, const QString& fallback);
    static std::optional<Json> asJsonMap(const Json& value);
    // Collects an upload's answer within transferTimeout, then applies json.
    QCoro::Task<Json> parseMultipart(QNetworkReply* reply, QString fallback);

    // The request shapes every operation uses.
    QCoro::Task<Json> getJson(QString path, QString fallback, QueryItems query = {});
    QCoro::Task<Json> deleteJson(QString path, QString fallback);
    // Without a body: no Content-Type and an empty body.
    QCoro::Task<Json> postJson(QString path, std::optional<Json> body, QString fallback);
    QCoro::Task<Json> putJson(QString path, Json body, QString fallback);
    // The multipart object is consumed; fields first, then the file part.
    // With a control: reports progress, and a cancel before the body has gone
    // raises UploadCancelled.
    QCoro::Task<Json> postMultipart(QString path, QHttpMultiPart* multipart, QString fallback,
                                    QueryItems query = {}, QPointer<UploadControl> control = {});

    QCoro::Task<> downloadLibraryAssetFile(QString streamUuid, qint64 assetId, QString filePath);

    // Session operations.
    QCoro::Task<AppUser> me();
    QCoro::Task<LoginResult> login(QString email, QString password);
    QCoro::Task<> logout();

    // Studio and broadcast.
    QCoro::Task<CreatorHome> creatorHome();
    QCoro::Task<PublishInfo> goLive(QString uuid, std::optional<qint64> eventId = std::nullopt);
    QCoro::Task<PublishInfo> publish(QString uuid);
    QCoro::Task<StreamTransition> pauseStream(QString uuid);
    QCoro::Task<StreamTransition> endStream(QString uuid);

    // Library.
    QCoro::Task<QList<LibraryAsset>> library(QString uuid);
    QCoro::Task<LibraryAsset> uploadLibraryAsset(QString uuid, QString path, QString title);

    // Gallery.
    QCoro::Task<QList<GalleryItem>> gallery(QString uuid, std::optional<qint64> eventId = std::nullopt);
    // A cancelled upload raises UploadCancelled and leaves nothing in the gallery.
    QCoro::Task<GalleryItem> uploadGalleryImage(QString uuid, std::optional<qint64> eventId,
                                                QString path, QPointer<UploadControl> control = {});
    QCoro::Task<GalleryItem> uploadGalleryReel(QString uuid, std::optional<qint64> eventId,
                                               QString path, QPointer<UploadControl> control = {});
    // The new background's address, when the service gives one.
    QCoro::Task<std::optional<QString>> uploadListenBackground(
        QString uuid, QString path, QPointer<UploadControl> control = {});
    QCoro::Task<> deleteGalleryItem(QString uuid, qint64 itemId);

    // Scripture.
    QCoro::Task<QList<ScriptureSuggestion>> scriptureSuggest(QString uuid, QString q);
    QCoro::Task<ScriptureState> scriptureShow(QString uuid);
    QCoro::Task<ScriptureCue> scriptureStore(QString uuid, QString ref);
    QCoro::Task<> scriptureClear(QString uuid);

    // Songs.
    // {"title", "body", "slides"}: the body's pieces between blank lines become slides.
    static Json songWritePayload(const QString& title, const QString& body);
    QCoro::Task<SongsState> songsIndex(QString uuid);
    QCoro::Task<DisplaySongItem> songStore(QString uuid, QString title, QString body);
    QCoro::Task<DisplaySongItem> songUpdate(QString uuid, qint64 songId, QString title, QString body);
    QCoro::Task<> songDelete(QString uuid, qint64 songId);
    QCoro::Task<SongCue> songCue(QString uuid, qint64 songId, qint64 slideIndex);
    QCoro::Task<SongCue> songNext(QString uuid);
    QCoro::Task<SongCue> songPrevious(QString uuid);
    QCoro::Task<> songClear(QString uuid);

    // NDI stills.
    QCoro::Task<NdiCue> ndiCue(QString uuid, QByteArray jpeg, QString source);
    QCoro::Task<> ndiClear(QString uuid);

private:
    QCoro::Task<> runUnauthorized();
    QString baseUrl_;
    QNetworkAccessManager http_;
};
