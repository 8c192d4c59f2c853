/*
 * Lists, uploads and downloads a stream's library of audio tracks. Track files get no /media url.
 * Each asset's url points to the download route under the stream, which is registered with api.get
 * rather than publicGet. Download looks up the stored name and MIME type within the stream and
 * sends the file. An upload stores the file first and removes it again if the insert throws.
 */
#include "devservice/http/uploads.h"
#include "devservice/routes/routes.h"

namespace devservice {

namespace {
// assetJson reads these columns by position. file_name (index 5) is selected but never put in the
// JSON.
constexpr const char* kAssetColumns =
    "id, title, original_filename, mime_type, size_bytes, file_name";

// The url is built from the asset id, not the stored file name, and duration_seconds is always
// null.
Json assetJson(const ServiceContext& ctx, const StreamRow& stream, const Statement& s) {
    return Json{{"id", s.integer(0)},
                {"title", s.text(1)},
                {"url", ctx.apiUrl("/streams/" + stream.uuid + "/library/" +
                                   std::to_string(s.integer(0)) + "/file")},
                {"original_filename", nullable(s.optionalText(2))},
                {"mime_type", s.text(3)},
                {"size_bytes", s.integer(4)},
                {"duration_seconds", nullptr}};
}

// An id that is not in this stream's library gives 404.
Json assetById(const ServiceContext& ctx, const StreamRow& stream, std::int64_t id) {
    auto guard = ctx.db.lock();
    auto s = ctx.db.prepare(
        sql({"SELECT ", kAssetColumns, " FROM library_assets WHERE stream_id = ? AND id = ?"}));
    s.bindAll(stream.id, id);
    if (!s.step()) throw HttpError(404, "That track is not in this stream's library.");
    return assetJson(ctx, stream, s);
}

void list(Call& call) {
    const StreamRow stream = call.stream();
    Json assets = Json::array();
    auto guard = call.ctx.db.lock();
    auto s = call.ctx.db.prepare(
        sql({"SELECT ", kAssetColumns, " FROM library_assets WHERE stream_id = ? ORDER BY id"}));
    s.bindAll(stream.id);
    while (s.step()) assets.push_back(assetJson(call.ctx, stream, s));
    sendJson(call.res, 200, Json{{"assets", assets}});
}

void upload(Call& call) {
    const StreamRow stream = call.stream();
    const Upload file =
        requireUpload(call, "audio", MediaCategory::audio,
                      "The audio file must be MP3, WAV, M4A, AAC, OGG or FLAC audio.");
    // Title falls back in order: the form's title, then the original name without its last
    // extension, then "Untitled". Example: "Hymn 12.mp3" → "Hymn 12". A name with no dot keeps the
    // whole name, because substr(0, npos) takes everything.
    const std::string original = displayFileName(file.part->filename);
    std::string title = formText(call, "title", 200).value_or("");
    // A name like ".mp3" leaves an empty title here, so the next line gives "Untitled".
    if (title.empty()) title = original.substr(0, original.rfind('.'));
    if (title.empty()) title = "Untitled";

    const std::string stored = storeFile(call.ctx, file.part->content, file.type.extension);
    std::int64_t id = 0;
    try {
        id = call.ctx.db.transaction([&] {
            call.ctx.db
                .prepare(
                    "INSERT INTO library_assets (stream_id, title, original_filename, mime_type, "
                    "size_bytes, file_name, created_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .bindAll(stream.id, title,
                         original.empty() ? std::optional<std::string>() : original,
                         file.type.mimeType, static_cast<std::int64_t>(file.part->content.size()),
                         stored, utcNow())
                .run();
            return call.ctx.db.lastInsertId();
        });
    } catch (...) {
        removeStoredFile(call.ctx, stored);
        throw;
    }
    // The asset is read back after the transaction has returned, to build the reply in the same
    // shape as list.
    sendJson(call.res, 201, Json{{"asset", assetById(call.ctx, stream, id)}});
}

void download(Call& call) {
    const StreamRow stream = call.stream();
    std::string fileName, mimeType;
    {
        auto guard = call.ctx.db.lock();
        auto s = call.ctx.db.prepare(
            "SELECT file_name, mime_type FROM library_assets WHERE stream_id = ? AND id = ?");
        // The lookup is scoped to the stream, so an id from another stream is 404 even if the row
        // exists.
        s.bindAll(stream.id, pathId(call.match(2)));
        if (!s.step()) throw HttpError(404, "That track is not in this stream's library.");
        fileName = s.text(0);
        mimeType = s.text(1);
    }
    sendFile(call.res, storedPath(call.ctx, fileName), mimeType,
             "That track's file is missing on the service.");
}
}  // namespace

void addLibraryRoutes(Api& api) {
    api.get(R"(/streams/([^/]+)/library)", list);
    api.upload(R"(/streams/([^/]+)/library)", upload);
    api.get(R"(/streams/([^/]+)/library/(\d+)/file)", download);
}

}  // namespace devservice
