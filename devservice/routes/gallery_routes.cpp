/*
 * Serves a stream's gallery of photos and reels, and its page background. An upload is written to
 * storage first and then recorded in a database transaction; if the transaction throws, the stored
 * file is removed. Deleting an item or replacing the background removes the old file only after
 * its transaction returns. Gallery items belong to an event: listing and posting use the named
 * event_id or, without one, the stream's open event. galleryItemsJson is also the listen page's
 * gallery source.
 */
#include "devservice/http/uploads.h"
#include "devservice/routes/routes.h"
#include "devservice/store/gallery.h"

namespace devservice {

namespace {
// itemJson reads these columns by position, so their order must match its indexes.
constexpr const char* kItemColumns =
    "id, event_id, type, mime_type, file_name, caption, created_at";

// Column 4, the stored file name, becomes the public media url. poster_url and duration_seconds
// are always null.
Json itemJson(const ServiceContext& ctx, const Statement& s) {
    return Json{{"id", s.integer(0)},
                {"event_id", s.integer(1)},
                {"url", ctx.mediaUrl(s.text(4))},
                {"type", s.text(2)},
                {"mime_type", s.text(3)},
                {"caption", nullable(s.optionalText(5))},
                {"poster_url", nullptr},
                {"duration_seconds", nullptr},
                {"created_at", s.text(6)}};
}

// The event a gallery request names, or the stream's open event when it names none.
std::optional<EventRow> galleryEvent(const Call& call, const StreamRow& stream,
                                     const std::optional<std::int64_t>& eventId) {
    // Without an id the result is empty when no event is open. A named id that is not on this
    // stream throws 404.
    if (!eventId) return openEvent(call.ctx.db, stream.id);
    auto event = findEvent(call.ctx.db, stream.id, *eventId);
    if (!event) throw HttpError(404, "That event does not exist on this stream.");
    return event;
}

// event_id comes from the query string. With no event open, the reply is an empty images list
// rather than an error.
void list(Call& call) {
    const StreamRow stream = call.stream();
    const auto event =
        galleryEvent(call, stream, decimalField(call.req.get_param_value("event_id"), "event_id"));
    sendJson(call.res, 200,
             Json{{"images", event ? galleryItemsJson(call.ctx, event->id) : Json::array()}});
}

void post(Call& call) {
    const StreamRow stream = call.stream();
    // A "video" part makes the upload a reel. If both parts are sent, the video wins and the image
    // part is not read.
    const bool reel = call.req.has_file("video");
    // Here event_id is a multipart form field, not a query parameter as in list.
    const auto event =
        galleryEvent(call, stream,
                     call.req.has_file("event_id")
                         ? decimalField(call.req.get_file_value("event_id").content, "event_id")
                         : std::nullopt);
    // Posting needs an event. If nothing is open and no event_id is given, this fails as a
    // validation error on event_id.
    if (!event)
        throw ValidationError(
            "event_id", "Go live (or keep a paused event open) before posting to the gallery.");
    const Upload file = reel ? requireUpload(call, "video", MediaCategory::video,
                                             "The reel must be an MP4, MOV or WebM video.")
                             : requireUpload(call, "image", MediaCategory::image,
                                             "The photo must be a JPEG, PNG, GIF or WebP image.");
    const auto caption = formText(call, "caption", 300);

    // The file is stored before the transaction so its generated name can go into the row.
    const std::string stored = storeFile(call.ctx, file.part->content, file.type.extension);
    Json item;
    try {
        item = call.ctx.db.transaction([&] {
            call.ctx.db
                .prepare(
                    "INSERT INTO gallery_items (stream_id, event_id, type, mime_type, file_name, "
                    "caption, created_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .bindAll(stream.id, event->id, reel ? "video" : "image", file.type.mimeType, stored,
                         caption, utcNow())
                .run();
            // Reading the row back inside the same transaction keeps lastInsertId tied to this
            // insert.
            auto s = call.ctx.db.prepare(
                sql({"SELECT ", kItemColumns, " FROM gallery_items WHERE id = ?"}));
            s.bindAll(call.ctx.db.lastInsertId());
            s.step();
            return itemJson(call.ctx, s);
        });
    } catch (...) {
        // On any failure the file stored above is removed before the error goes on.
        removeStoredFile(call.ctx, stored);
        throw;
    }
    // The reply key is "item" for a reel and "image" for a photo.
    sendJson(call.res, 201, Json{{reel ? "item" : "image", item}});
}

void remove(Call& call) {
    const StreamRow stream = call.stream();
    // The select and delete share one transaction, and the row must belong to this stream. A 404
    // thrown inside leaves nothing deleted. match(2) is the numeric item id from the route.
    const auto fileName = call.ctx.db.transaction([&] {
        auto s = call.ctx.db.prepare(
            "SELECT file_name FROM gallery_items WHERE stream_id = ? AND id = ?");
        s.bindAll(stream.id, pathId(call.match(2)));
        if (!s.step()) throw HttpError(404, "That photo or reel is not in this stream's gallery.");
        std::string name = s.text(0);
        call.ctx.db.prepare("DELETE FROM gallery_items WHERE id = ?")
            .bindAll(pathId(call.match(2)))
            .run();
        return name;
    });
    // The file is removed only after the row is gone, using the name read inside the transaction.
    removeStoredFile(call.ctx, fileName);
    sendJson(call.res, 200, Json{{"deleted", true}});
}

void background(Call& call) {
    const StreamRow stream = call.stream();
    const Upload file = requireUpload(call, "image", MediaCategory::image,
                                      "The background must be a JPEG, PNG, GIF or WebP image.");
    const std::string stored = storeFile(call.ctx, file.part->content, file.type.extension);
    // The old background name is read and the new one written in one transaction. The old name is
    // returned so its file can be removed afterwards.
    const auto previous = call.ctx.db.transaction([&] {
        auto s = call.ctx.db.prepare("SELECT background_file FROM streams WHERE id = ?");
        s.bindAll(stream.id);
        s.step();
        auto old = s.optionalText(0);
        call.ctx.db.prepare("UPDATE streams SET background_file = ? WHERE id = ?")
            .bindAll(stored, stream.id)
            .run();
        return old;
    });
    removeStoredFile(call.ctx, previous);
    sendJson(call.res, 200, Json{{"background_url", call.ctx.mediaUrl(stored)}});
}
}  // namespace

// Holds the database lock while reading. Items come in id order, which is the order they were
// inserted.
Json galleryItemsJson(const ServiceContext& ctx, std::int64_t eventId) {
    Json items = Json::array();
    auto guard = ctx.db.lock();
    auto s = ctx.db.prepare(
        sql({"SELECT ", kItemColumns, " FROM gallery_items WHERE event_id = ? ORDER BY id"}));
    s.bindAll(eventId);
    while (s.step()) items.push_back(itemJson(ctx, s));
    return items;
}

void addGalleryRoutes(Api& api) {
    api.get(R"(/streams/([^/]+)/gallery)", list);
    api.upload(R"(/streams/([^/]+)/gallery)", post);
    api.upload(R"(/streams/([^/]+)/gallery/background)", background);
    api.del(R"(/streams/([^/]+)/gallery/(\d+))", remove);
}

}  // namespace devservice
