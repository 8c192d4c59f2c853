#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;

// Gallery pictures fetched from the network and decoded off the UI thread.
// A picture is asked for at a bound on its longer side, so tiles keep small
// copies and the lightbox a large one. The decoded pictures kept are bounded
// in bytes: the least recently asked for go first, and are fetched again
// when asked for again (a widget showing one keeps its own copy).
class GalleryImages : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };

    explicit GalleryImages(QNetworkAccessManager& http, QObject* parent = nullptr);

    // The cached picture in `image` when ready; otherwise starts loading it
    // (once) and answers loading, or failed when it could not be had.
    Status request(const QUrl& url, int bound, QImage* image = nullptr);
    // Lets pictures that failed be tried again, e.g. on the gallery's refresh.
    void forgetFailures();

    // Largest body accepted for one picture.
    static constexpr qint64 kMaxBytes = 40 * 1024 * 1024;
    // Decoded pictures kept at most, in bytes: a few lightbox photos (a 2400
    // pixel photo decodes to about 17 MB) and a few hundred tiles.
    static constexpr qint64 kKeptBytes = 160 * 1024 * 1024;
    qint64 keptBytes() const { return qint64(ready_.totalCost()) * 1024; }

signals:
    void loaded(QUrl url, int bound);

private:
    using Key = QPair<QUrl, int>;
    void fetch(Key key);

    QNetworkAccessManager& http_;
    // Costs in KiB.
    QCache<Key, QImage> ready_{int(kKeptBytes / 1024)};
    QSet<Key> loading_;
    QSet<Key> failed_;
};
