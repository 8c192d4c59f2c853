#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;

// Gallery pictures fetched from the network and decoded off the UI thread,
// kept for the whole session. A picture is asked for at a bound on its longer
// side, so tiles keep small copies and the lightbox a large one.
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

signals:
    void loaded(QUrl url, int bound);

private:
    using Key = QPair<QUrl, int>;
    void fetch(Key key);

    QNetworkAccessManager& http_;
    QHash<Key, QImage> ready_;
    QSet<Key> loading_;
    QSet<Key> failed_;
};
