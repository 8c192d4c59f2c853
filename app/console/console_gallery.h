#pragma once

#include "app/console/field_change.h"
#include "app/models/media.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AuthState;
class BroadcastSession;
class PickedFiles;
class StatusLine;
class UploadControl;

// The questions and views the screen opens for the gallery operations.
// Without a screen nothing is removed and nothing opens.
struct GalleryDialogs {
    // A modal question with "Cancel" and "Remove"; true only for "Remove".
    std::function<QCoro::Task<bool>(QString title, QString text)> confirmRemoval;
    // Finishes when the lightbox closes.
    std::function<QCoro::Task<>(GalleryItem item)> showLightbox;
};

// Bytes sent of an upload under way; `finishing` once the whole body has
// gone and only the service's answer is awaited.
struct GalleryUpload {
    QString kind;  // "photo", "reel" or "background"
    qint64 sent = 0;
    qint64 total = 0;
    bool finishing = false;
    bool operator==(const GalleryUpload&) const = default;
};

// The gallery of the open event: its items, posting photos, reels and the
// listen background, removing and opening items. Answers are kept only while
// their stream is still the one chosen.
class ConsoleGallery : public QObject {
    Q_OBJECT
public:
    struct Fields {
        QList<GalleryItem> items;
        // A post or a removal is under way.
        bool busy = false;
        // The upload under way, if any.
        std::optional<GalleryUpload> upload;
        bool operator==(const Fields&) const = default;
    };
    struct Needs {
        AuthState& auth;
        BroadcastSession& session;
        StatusLine& line;
        PickedFiles& files;
    };

    ConsoleGallery(Needs needs, QObject* parent);
    ~ConsoleGallery() override;

    const Fields& fields() const { return f_; }
    const QList<GalleryItem>& items() const { return f_.items; }
    const std::optional<GalleryUpload>& upload() const { return f_.upload; }
    void setDialogs(GalleryDialogs dialogs) { dialogs_ = std::move(dialogs); }

    QCoro::Task<> refreshGallery();
    QCoro::Task<> uploadPhoto();
    QCoro::Task<> uploadReel();
    QCoro::Task<> uploadBackground();
    QCoro::Task<> deleteGalleryItem(GalleryItem item);
    QCoro::Task<> openGalleryItem(GalleryItem item);
    // Stops the upload under way; nothing of it stays on the service.
    void cancelUpload();
    // The stream or its event was left.
    void forget();

signals:
    void changed();
    // A photo or reel reached the live gallery: `kind` "photo" or "reel".
    void posted(const QString& kind, const QString& fileName);

private:
    struct Post;
    QCoro::Task<> post(Post what);
    template <class Change>
    void update(Change&& change) {
        if (applyFieldChange(f_, std::forward<Change>(change))) emit changed();
    }

    Needs n_;
    GalleryDialogs dialogs_;
    QPointer<UploadControl> control_;
    quint64 refreshes_ = 0;
    Fields f_;
};
