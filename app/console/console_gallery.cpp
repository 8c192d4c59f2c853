#include "app/console/console_gallery.h"

#include "app/services/api_client.h"
#include "app/services/failure_text.h"
#include "app/services/upload_control.h"

#include <functional>

GalleryConsole::~GalleryConsole() = default;

// One kind of post: what is picked, what is refused, what is said after.
struct ConsoleGallery::Post {
    QString kind;
    engine::PickKind pick;
    std::optional<QString> refusal;  // none: no open event needed
    QString posted;
};

ConsoleGallery::ConsoleGallery(GalleryConsole& console, QObject* parent)
    : QObject(parent), console_(console) {}

ConsoleGallery::~ConsoleGallery() {
    if (control_) control_->cancel();
}

QCoro::Task<> ConsoleGallery::refreshGallery() {
    QPointer<ConsoleGallery> self(this);
    const auto uuid = console_.streamUuid();
    if (!uuid) co_return;
    try {
        QList<GalleryItem> items = co_await console_.api().gallery(*uuid, console_.openEventId());
        if (!self || !console_.screenShown()) co_return;
        console_.setGallery(std::move(items));
    } catch (const ApiException& e) {
        if (self && console_.screenShown()) console_.setError(e.message());
    }
}

QCoro::Task<> ConsoleGallery::uploadPhoto() {
    return post({QStringLiteral("photo"), engine::PickKind::Image,
                 QStringLiteral("Go live (or keep a paused event open) before posting to the "
                                "service gallery."),
                 QStringLiteral("Photo posted to the live gallery.")});
}

QCoro::Task<> ConsoleGallery::uploadReel() {
    return post({QStringLiteral("reel"), engine::PickKind::Video,
                 QStringLiteral("Go live (or keep a paused event open) before posting a reel."),
                 QStringLiteral("Reel posted to the live gallery.")});
}

QCoro::Task<> ConsoleGallery::uploadBackground() {
    return post({QStringLiteral("background"), engine::PickKind::Image, std::nullopt,
                 QStringLiteral("Listen background updated.")});
}

QCoro::Task<> ConsoleGallery::post(Post what) {
    QPointer<ConsoleGallery> self(this);
    auto shown = [&] { return self && console_.screenShown(); };
    const auto uuid = console_.streamUuid();
    if (!uuid) co_return;
    if (what.refusal && !console_.galleryReady()) {
        console_.setError(*what.refusal);
        co_return;
    }
    const std::optional<engine::PickedFile> picked =
        co_await console_.pickSandboxFile(what.pick, {});
    if (!picked || !shown()) co_return;

    console_.setBusy(true);
    auto* control = new UploadControl(this);
    control_ = control;
    setUpload(GalleryUpload{what.kind});
    connect(control, &UploadControl::progress, this, [this, control](qint64 sent, qint64 total) {
        if (control_ == control)
            setUpload(GalleryUpload{upload_->kind, sent, total, control->bodySent()});
    });
    try {
        ApiClient& api = console_.api();
        if (what.kind == QLatin1String("background")) {
            co_await api.uploadListenBackground(*uuid, picked->path, control);
        } else {
            const auto event = console_.openEventId();
            if (what.kind == QLatin1String("photo"))
                co_await api.uploadGalleryImage(*uuid, event, picked->path, control);
            else
                co_await api.uploadGalleryReel(*uuid, event, picked->path, control);
            if (self) co_await refreshGallery();
        }
        if (shown()) {
            console_.setError(std::nullopt);
            console_.setStatus(what.posted);
        }
    } catch (const UploadCancelled&) {
        if (shown()) {
            console_.setError(std::nullopt);
            console_.setStatus(QStringLiteral("Upload cancelled — nothing was posted."));
        }
    } catch (const ApiException& e) {
        if (shown()) console_.setError(e.message());
    } catch (...) {
        if (shown()) console_.setError(failureText(std::current_exception()));
    }
    if (!self) co_return;
    control->deleteLater();
    setUpload(std::nullopt);
    if (console_.screenShown()) console_.setBusy(false);
}

QCoro::Task<> ConsoleGallery::deleteGalleryItem(GalleryItem item) {
    QPointer<ConsoleGallery> self(this);
    auto shown = [&] { return self && console_.screenShown(); };
    const auto uuid = console_.streamUuid();
    if (!uuid) co_return;
    const QString kind = item.isVideo() ? QStringLiteral("reel") : QStringLiteral("photo");
    const auto confirm = dialogs_.confirmRemoval;
    if (!confirm) co_return;
    const QString title = QStringLiteral("Remove %1?").arg(kind);
    const QString text = QStringLiteral("Remove this %1 from the live gallery?").arg(kind);
    const bool yes = co_await confirm(title, text);
    if (!yes || !shown()) co_return;
    console_.setBusy(true);
    struct ReleaseBusy {
        std::function<bool()> shown;
        GalleryConsole& console;
        ~ReleaseBusy() {
            if (shown()) console.setBusy(false);
        }
    } release{shown, console_};
    try {
        co_await console_.api().deleteGalleryItem(*uuid, item.id());
        if (self) co_await refreshGallery();
        if (shown()) {
            console_.setError(std::nullopt);
            console_.setStatus(item.isVideo()
                                   ? QStringLiteral("Reel removed from the live gallery.")
                                   : QStringLiteral("Photo removed from the live gallery."));
        }
    } catch (const ApiException& e) {
        if (shown()) console_.setError(e.message());
    }
}

QCoro::Task<> ConsoleGallery::openGalleryItem(GalleryItem item) {
    const auto show = dialogs_.showLightbox;
    if (show && console_.screenShown()) co_await show(std::move(item));
}

void ConsoleGallery::cancelUpload() {
    if (control_) control_->cancel();
}

void ConsoleGallery::setUpload(std::optional<GalleryUpload> upload) {
    if (upload == upload_) return;
    upload_ = std::move(upload);
    emit uploadChanged();
}
