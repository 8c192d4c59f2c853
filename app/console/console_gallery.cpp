/*
 * Manages the console's live gallery. It fetches items for the session's stream, uploads photos,
 * reels and the listen background, and removes items after confirmation. Each operation takes a
 * SessionTicket from BroadcastSession and writes results or status lines only while that ticket
 * still holds. Uploads run through an UploadControl whose progress feeds the upload field;
 * cancelUpload or the destructor can cancel it. Confirming removal and showing an item go through
 * optional dialog callbacks, and an unset callback makes that action do nothing.
 */
#include "app/console/console_gallery.h"

#include "app/console/broadcast_session.h"
#include "app/console/picked_files.h"
#include "app/console/status_line.h"
#include "app/services/api_client.h"
#include "app/services/api_exception.h"
#include "app/services/auth_state.h"
#include "app/services/failure_text.h"
#include "app/services/upload_control.h"

#include <QFileInfo>

// One kind of post: what is picked, what is refused, what is said after.
struct ConsoleGallery::Post {
    QString kind;
    engine::PickKind pick;
    std::optional<QString> refusal;  // none: no open event needed
    QString posted;
};

ConsoleGallery::ConsoleGallery(Needs needs, QObject* parent) : QObject(parent), n_(needs) {}

ConsoleGallery::~ConsoleGallery() {
    // An upload still under way is cancelled when the gallery is destroyed.
    if (control_) control_->cancel();
}

void ConsoleGallery::forget() {
    update([](Fields& f) { f.items.clear(); });
}

QCoro::Task<> ConsoleGallery::refreshGallery() {
    const SessionTicket ticket = n_.session.ticket();
    if (ticket.stream.isEmpty()) co_return;
    QPointer<ConsoleGallery> self(this);
    // Only the newest refresh is shown: an older answer may come later.
    const quint64 asked = ++refreshes_;
    auto current = [&] { return self && n_.session.holds(ticket) && asked == refreshes_; };
    try {
        QList<GalleryItem> items = co_await n_.auth.api().gallery(ticket.stream, n_.session.openEventId());
        if (!current()) co_return;
        update([&](Fields& f) { f.items = std::move(items); });
    } catch (const ApiException& e) {
        // Errors from a superseded refresh are dropped as well.
        if (current()) n_.line.setError(e.message());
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
    if (n_.session.streamUuid().isEmpty()) co_return;
    // Photos and reels need galleryReady. The background has no refusal and can be posted whenever
    // a stream is chosen.
    if (what.refusal && !n_.session.galleryReady()) {
        n_.line.setError(*what.refusal);
        co_return;
    }
    const std::optional<engine::PickedFile> picked = co_await n_.files.pickSandboxFile(what.pick);
    // The ticket is taken only after the picker returns, so the upload belongs to whatever stream
    // is chosen at that moment.
    if (!picked || !self || n_.session.retired()) co_return;
    const SessionTicket ticket = n_.session.ticket();
    if (ticket.stream.isEmpty()) co_return;
    auto held = [&] { return self && n_.session.holds(ticket); };

    // control_ tracks the newest upload, so progress from an older control is ignored by the check
    // below.
    auto* control = new UploadControl(this);
    control_ = control;
    update([&](Fields& f) {
        f.busy = true;
        f.upload = GalleryUpload{what.kind};
    });
    connect(control, &UploadControl::progress, this, [this, control](qint64 sent, qint64 total) {
        if (control_ == control && f_.upload)
            update([&](Fields& f) { f.upload = GalleryUpload{f.upload->kind, sent, total, control->bodySent()}; });
    });
    try {
        ApiClient& api = n_.auth.api();
        // A background upload neither emits posted nor refreshes the gallery. Photos and reels go
        // to the open event, if any, and then trigger a refresh.
        if (what.kind == QLatin1String("background")) {
            co_await api.uploadListenBackground(ticket.stream, picked->path, control);
        } else {
            const auto event = n_.session.openEventId();
            if (what.kind == QLatin1String("photo"))
                co_await api.uploadGalleryImage(ticket.stream, event, picked->path, control);
            else
                co_await api.uploadGalleryReel(ticket.stream, event, picked->path, control);
            if (held()) emit posted(what.kind, QFileInfo(picked->path).fileName());
            if (held()) co_await refreshGallery();
        }
        if (held()) n_.line.say(what.posted);
    } catch (const UploadCancelled&) {
        if (held()) n_.line.say(QStringLiteral("Upload cancelled — nothing was posted."));
    } catch (const ApiException& e) {
        if (held()) n_.line.setError(e.message());
    } catch (...) {
        if (held()) n_.line.setError(failureText(std::current_exception()));
    }
    // Cleanup runs whenever the gallery still exists, even for a stale ticket, so busy and the
    // upload progress are cleared.
    if (!self) co_return;
    control->deleteLater();
    update([](Fields& f) {
        f.busy = false;
        f.upload.reset();
    });
}

QCoro::Task<> ConsoleGallery::deleteGalleryItem(GalleryItem item) {
    QPointer<ConsoleGallery> self(this);
    const SessionTicket ticket = n_.session.ticket();
    if (ticket.stream.isEmpty()) co_return;
    auto held = [&] { return self && n_.session.holds(ticket); };
    const QString kind = item.isVideo() ? QStringLiteral("reel") : QStringLiteral("photo");
    // The confirmation callback is copied before it is awaited. With none set, nothing is removed.
    const auto confirm = dialogs_.confirmRemoval;
    if (!confirm) co_return;
    const QString title = QStringLiteral("Remove %1?").arg(kind);
    const QString text = QStringLiteral("Remove this %1 from the live gallery?").arg(kind);
    const bool yes = co_await confirm(title, text);
    // Declining, or a stale ticket after the dialog, ends the removal before busy is set.
    if (!yes || !held()) co_return;
    update([](Fields& f) { f.busy = true; });
    std::exception_ptr other;
    try {
        co_await n_.auth.api().deleteGalleryItem(ticket.stream, item.id());
        if (held()) co_await refreshGallery();
        if (held())
            n_.line.say(item.isVideo() ? QStringLiteral("Reel removed from the live gallery.")
                                       : QStringLiteral("Photo removed from the live gallery."));
    } catch (const ApiException& e) {
        if (held()) n_.line.setError(e.message());
    } catch (...) {
        other = std::current_exception();
    }
    // API errors reach the line only while the ticket holds. Other errors are rethrown after busy
    // is cleared.
    if (self) update([](Fields& f) { f.busy = false; });
    if (other) std::rethrow_exception(other);
}

QCoro::Task<> ConsoleGallery::openGalleryItem(GalleryItem item) {
    const auto show = dialogs_.showLightbox;
    // Nothing is shown once the session is retired, or when no lightbox callback is set.
    if (show && !n_.session.retired()) co_await show(std::move(item));
}

void ConsoleGallery::cancelUpload() {
    if (control_) control_->cancel();
}
