/*
 * Loads gallery pictures by URL and size bound and keeps each one once it is decoded. request
 * answers at once from three sets keyed by URL and bound: decoded images, known failures and
 * fetches in flight, and a new key starts one fetch. fetch downloads the bytes, decodes them
 * scaled down on a worker, files the result and emits loaded, after which a caller asks request
 * again for the image.
 */
#include "app/services/pictures/gallery_images.h"

#include "engine/detached.h"
#include "engine/workers.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

QImage decode(const QByteArray& bytes, int bound) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Only larger pictures are scaled, keeping the aspect ratio: 4000×2000 with bound 1000 reads
    // as 1000×500. When the size cannot be read ahead, the picture is decoded at full size.
    if (full.isValid() && (full.width() > bound || full.height() > bound))
        reader.setScaledSize(full.scaled(bound, bound, Qt::KeepAspectRatio));
    return reader.read();
}

}  // namespace

GalleryImages::GalleryImages(QNetworkAccessManager& http, QObject* parent)
    : QObject(parent), http_(http) {}

GalleryImages::Status GalleryImages::request(const QUrl& url, int bound, QImage* image) {
    const Key key{url, bound};
    if (const QImage* kept = ready_.object(key)) {
        if (image) *image = *kept;
        return Status::ready;
    }
    // Failures stay remembered until forgetFailures, so a broken URL is not fetched again on every
    // request.
    if (failed_.contains(key)) return Status::failed;
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failed_.insert(key);
        return Status::failed;
    }
    // The same URL at another bound is another key and is fetched again.
    if (!loading_.contains(key)) {
        loading_.insert(key);
        fetch(key);
    }
    return Status::loading;
}

void GalleryImages::forgetFailures() { failed_.clear(); }

void GalleryImages::fetch(Key key) {
    engine::runDetached(
        [](QPointer<GalleryImages> self, Key key) -> QCoro::Task<> {
            QNetworkRequest request(key.first);
            request.setTransferTimeout(30000);
            QNetworkReply* reply = self->http_.get(request);
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [reply](qint64 received, qint64) {
                                 // Aborting ends the reply with an error, so an oversized picture
                                 // is recorded as a failure.
                                 if (received > kMaxBytes) reply->abort();
                             });
            co_await qCoro(reply).waitForFinished();
            const bool ok = reply->error() == QNetworkReply::NoError;
            const QByteArray bytes = ok ? reply->readAll() : QByteArray();
            reply->deleteLater();
            QImage image;
            if (ok) {
                // Named, not built inside the co_await: GCC 12 destroys its captures there twice.
                auto decoding = engine::workers::run([bytes, bound = key.second] { return decode(bytes, bound); });
                image = co_await std::move(decoding);
            }
            // If the owner is gone, nothing is recorded; the download and decode have still run to
            // the end.
            if (!self) co_return;
            self->loading_.remove(key);
            if (image.isNull()) self->failed_.insert(key);
            else self->ready_.insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
            // loaded is emitted for failures as well, after which request answers failed.
            emit self->loaded(key.first, key.second);
        }(this, key),
        "loading a gallery picture");
}
