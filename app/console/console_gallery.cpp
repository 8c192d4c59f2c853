// The console's gallery operations.
#include "app/console/console_state.h"

#include "app/services/api_exception.h"
#include "app/services/auth_state.h"

#include <QPointer>

QCoro::Task<> ConsoleState::refreshGallery() {
    if (!f_.stream) co_return;
    QPointer<ConsoleState> self(this);
    std::optional<QString> failure;
    try {
        const QList<GalleryItem> gallery = co_await deps_.auth.api().gallery(f_.stream->uuid(), openEventId());
        if (!self) co_return;
        update([&](ConsoleFields& f) { f.gallery = gallery; });
    } catch (const ApiException& e) {
        failure = e.message();
    }
    if (self && failure) setError(failure);
}
