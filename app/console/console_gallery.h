#pragma once

#include "app/models/media.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ApiClient;
class UploadControl;

// The kinds of file the operator may pick for an upload.
enum class PickedFileKind { image, video, custom };

// A file the operator picked, and the private copy the upload reads.
struct PickedFile {
    QString name;
    QString path;
};

// What the gallery operations read and write of the console state, and the
// console's own file picking and dialogs.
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

    virtual QCoro::Task<std::optional<PickedFile>> pickSandboxFile(PickedFileKind kind) = 0;
    // A modal question with "Cancel" and "Remove"; true only for "Remove".
    virtual QCoro::Task<bool> confirmRemoval(QString title, QString text) = 0;
    // Finishes when the lightbox closes.
    virtual QCoro::Task<> showGalleryLightbox(GalleryItem item) = 0;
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
    std::optional<GalleryUpload> upload_;
    QPointer<UploadControl> control_;
};
