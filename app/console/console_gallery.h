#pragma once

#include "app/models/media.h"
#include "engine/facilities/file_picker.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class UploadControl;

// What the gallery operations read and write of the console state, and the
// console's own file picking.
class GalleryConsole {
public:
    virtual ~GalleryConsole();

    virtual ApiClient& api() = 0;
    // The selected stream's uuid; none without a stream.
    virtual std::optional<QString> streamUuid() const = 0;
    virtual std::optional<qint64> openEventId() const = 0;
    virtual bool galleryReady() const = 0;
    virtual void setGallery(QList<GalleryItem> items) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setStatus(QString status) = 0;
    virtual void setError(std::optional<QString> error) = 0;
    // False once the console screen is no longer shown.
    virtual bool screenShown() const = 0;

    // The private copy of a file the operator picked; none when nothing was.
    virtual QCoro::Task<std::optional<engine::PickedFile>> pickSandboxFile(
        engine::PickKind kind, QStringList allowedExtensions) = 0;
};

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

// The gallery operations of the console. Lives as a child of the console
// state, so a gone console also ends every operation at its next wait.
class ConsoleGallery : public QObject {
    Q_OBJECT
public:
    ConsoleGallery(GalleryConsole& console, QObject* parent);
    ~ConsoleGallery() override;

    void setDialogs(GalleryDialogs dialogs) { dialogs_ = std::move(dialogs); }

    QCoro::Task<> refreshGallery();
    QCoro::Task<> uploadPhoto();
    QCoro::Task<> uploadReel();
    QCoro::Task<> uploadBackground();
    QCoro::Task<> deleteGalleryItem(GalleryItem item);
    QCoro::Task<> openGalleryItem(GalleryItem item);

    // The upload under way, if any.
    const std::optional<GalleryUpload>& upload() const { return upload_; }
    // Stops the upload under way; nothing of it stays on the service.
    void cancelUpload();

signals:
    void uploadChanged();

private:
    struct Post;
    QCoro::Task<> post(Post what);
    void setUpload(std::optional<GalleryUpload> upload);

    GalleryConsole& console_;
    GalleryDialogs dialogs_;
    std::optional<GalleryUpload> upload_;
    QPointer<UploadControl> control_;
};
