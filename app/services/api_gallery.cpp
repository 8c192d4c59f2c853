/*
 * Gallery operations for a stream: listing its items, uploading photos and reels as multipart
 * forms, uploading a listen-page background, and deleting an item. Photo and reel uploads share
 * uploadGalleryFile, which differs only in the form part name and the failure text. When a cancel
 * comes after the service already has the file, it calls deleteGalleryItem to remove the new item
 * again.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

#include <QHttpMultiPart>

using namespace apiops;

namespace {

// The event_id field is added before the file part, matching postMultipart's fields-then-file
// order; the same control is passed to both the file part and postMultipart.
QCoro::Task<GalleryItem> uploadGalleryFile(ApiClient& api, QString uuid,
                                           std::optional<qint64> eventId, QString path,
                                           QString part, QString failure,
                                           QPointer<UploadControl> control) {
    auto form = formData();
    if (eventId) addTextField(*form, QStringLiteral("event_id"), QString::number(*eventId));
    addFilePart(*form, part, path, lastPathPiece(path), "application/octet-stream", control);
    const Json answer = co_await api.postMultipart(streamPath(uuid, QStringLiteral("/gallery")),
                                                   form.release(), failure, {}, control);
    const GalleryItem item = required<GalleryItem>(
        objOr(answer, "image", "item"), failure + QStringLiteral(" — unexpected response."));
    // postMultipart raises UploadCancelled only for a cancel that comes before the body has gone,
    // so a later cancel is caught here.
    if (control && control->cancelled()) {
        // Cancelled after the service had the whole file: take the item down again.
        co_await api.deleteGalleryItem(uuid, item.id());
        // This is raised only after the delete succeeds; if the delete fails, its own error
        // propagates instead.
        throw UploadCancelled();
    }
    co_return item;
}

}  // namespace

QCoro::Task<QList<GalleryItem>> ApiClient::gallery(QString uuid, std::optional<qint64> eventId) {
    QueryItems query;
    // Without eventId the request carries no event_id query at all.
    if (eventId) query.append({QStringLiteral("event_id"), QString::number(*eventId)});
    const Json answer = co_await getJson(streamPath(uuid, QStringLiteral("/gallery")),
                                         QStringLiteral("Could not load gallery"), query);
    co_return jsonread::lenientList<GalleryItem>(answer, "images");
}

QCoro::Task<GalleryItem> ApiClient::uploadGalleryImage(QString uuid,
                                                       std::optional<qint64> eventId, QString path,
                                                       QPointer<UploadControl> control) {
    // Photos go in the form part named image.
    return uploadGalleryFile(*this, uuid, eventId, path, QStringLiteral("image"),
                             QStringLiteral("Photo upload failed"), control);
}

QCoro::Task<GalleryItem> ApiClient::uploadGalleryReel(QString uuid, std::optional<qint64> eventId,
                                                      QString path,
                                                      QPointer<UploadControl> control) {
    // Reels go in the form part named video.
    return uploadGalleryFile(*this, uuid, eventId, path, QStringLiteral("video"),
                             QStringLiteral("Reel upload failed"), control);
}

// There is no event field and no item to take back, so a cancel that comes after the body has gone
// is not undone here.
QCoro::Task<std::optional<QString>> ApiClient::uploadListenBackground(
    QString uuid, QString path, QPointer<UploadControl> control) {
    auto form = formData();
    addFilePart(*form, QStringLiteral("image"), path, lastPathPiece(path), "application/octet-stream", control);
    const Json answer =
        co_await postMultipart(streamPath(uuid, QStringLiteral("/gallery/background")),
                               form.release(), QStringLiteral("Background upload failed"), {},
                               control);
    co_return jsonread::optText(answer, "background_url");
}

// The item id goes into the path: 42 becomes /gallery/42 under the stream's path.
QCoro::Task<> ApiClient::deleteGalleryItem(QString uuid, qint64 itemId) {
    co_await deleteJson(streamPath(uuid, QStringLiteral("/gallery/%1").arg(itemId)),
                        QStringLiteral("Could not delete gallery item"));
}
