/*
 * Keeps one live_boards row per stream describing what its listen page shows, and turns it into
 * JSON cues. Each show function builds a fresh LiveBoard holding only its own kind's fields.
 * replaceBoard upserts the whole row, so every other kind's fields become NULL. After the write
 * commits, it hands the previous still to removeStoredFile when the new board no longer names that
 * file. Each cue builder returns null unless the board holds its kind.
 */
#include "devservice/store/live_board.h"

#include "devservice/http/http_support.h"
#include "devservice/routes/routes.h"
#include "devservice/store/media_store.h"

namespace devservice {

namespace {
// The caller must already hold the database lock. The column order must match LiveBoard's field
// order, because the aggregate below is filled by position; a NULL slide_index reads as 0.
LiveBoard readLocked(Database& db, std::int64_t streamId) {
    auto s = db.prepare(
        "SELECT kind, scripture_ref, scripture_text, song_id, slide_index, ndi_source, ndi_file, "
        "updated_at "
        "FROM live_boards WHERE stream_id = ?");
    s.bindAll(streamId);
    // No row means nothing is shown: kind is empty and updatedAt is "".
    if (!s.step()) return LiveBoard{};
    return LiveBoard{s.optionalText(0),
                     s.optionalText(1),
                     s.optionalText(2),
                     s.optionalInteger(3),
                     s.optionalInteger(4).value_or(0),
                     s.optionalText(5),
                     s.optionalText(6),
                     s.text(7)};
}

void replaceBoard(ServiceContext& ctx, std::int64_t streamId, const LiveBoard& next) {
    // The old still is read in the same transaction as the write, so no other write can change it
    // in between; the file is only touched after commit.
    const auto previousStill = ctx.db.transaction([&] {
        auto previous = readLocked(ctx.db, streamId).ndiFile;
        ctx.db
            .prepare(
                "INSERT INTO live_boards (stream_id, kind, scripture_ref, scripture_text, song_id, "
                "slide_index, ndi_source, ndi_file, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(stream_id) DO UPDATE SET kind = "
                "excluded.kind, "
                "scripture_ref = excluded.scripture_ref, scripture_text = excluded.scripture_text, "
                "song_id = excluded.song_id, "
                "slide_index = excluded.slide_index, ndi_source = excluded.ndi_source, ndi_file = "
                "excluded.ndi_file, "
                "updated_at = excluded.updated_at")
            .bindAll(streamId, next.kind, next.scriptureRef, next.scriptureText, next.songId,
                     next.slideIndex, next.ndiSource, next.ndiFile, utcNow())
            .run();
        return previous;
    });
    // An ndi board on "a.png" replaced by scripture passes "a.png" on. Re-showing "a.png" keeps
    // it, and two empty values are equal, so nothing is passed.
    if (previousStill != next.ndiFile) removeStoredFile(ctx, previousStill);
}
}  // namespace

LiveBoard readBoard(Database& db, std::int64_t streamId) {
    auto guard = db.lock();
    return readLocked(db, streamId);
}

void showScripture(ServiceContext& ctx, std::int64_t streamId, const std::string& ref,
                   const std::string& text) {
    // Fields left at their defaults are written as NULL, which erases any song or ndi data of the
    // previous board.
    LiveBoard next;
    next.kind = "scripture";
    next.scriptureRef = ref;
    next.scriptureText = text;
    replaceBoard(ctx, streamId, next);
}

void showSong(ServiceContext& ctx, std::int64_t streamId, std::int64_t songId,
              std::int64_t slideIndex) {
    LiveBoard next;
    next.kind = "song";
    next.songId = songId;
    next.slideIndex = slideIndex;
    replaceBoard(ctx, streamId, next);
}

void showNdi(ServiceContext& ctx, std::int64_t streamId, const std::string& source,
             const std::string& file) {
    LiveBoard next;
    next.kind = "ndi";
    next.ndiSource = source;
    next.ndiFile = file;
    replaceBoard(ctx, streamId, next);
}

void clearBoard(ServiceContext& ctx, std::int64_t streamId, const std::string& kind) {
    // The lock spans both the check and the replace, so another thread cannot change the board
    // between them. The recursive mutex lets replaceBoard's transaction lock it again. A board
    // showing "song" is left as it is by a call with "scripture".
    auto guard = ctx.db.lock();
    if (readLocked(ctx.db, streamId).kind == kind) replaceBoard(ctx, streamId, LiveBoard{});
}

Json boardName(const LiveBoard& board) {
    return nullable(board.kind);
}

Json scriptureCueJson(const LiveBoard& board) {
    if (board.kind != "scripture") return nullptr;
    // Missing fields are sent as empty strings rather than nulls.
    return Json{{"ref", board.scriptureRef.value_or("")},
                {"text", board.scriptureText.value_or("")},
                {"updated_at", board.updatedAt}};
}

Json songCueJson(const ServiceContext& ctx, const LiveBoard& board) {
    if (board.kind != "song" || !board.songId) return nullptr;
    auto guard = ctx.db.lock();
    auto s = ctx.db.prepare("SELECT title, slides FROM songs WHERE id = ?");
    s.bindAll(*board.songId);
    if (!s.step()) return nullptr;
    // Slides are kept as JSON text. Parsing without exceptions turns bad text into a non-array, so
    // count becomes 0 and the text below is "".
    const Json slides = Json::parse(s.text(1), nullptr, false);
    const auto count = slides.is_array() ? static_cast<std::int64_t>(slides.size()) : 0;
    // With 3 slides, index 3 is out of range: the text is "" while slide_index 3 and slide_count 3
    // are still reported.
    const bool inRange = board.slideIndex >= 0 && board.slideIndex < count;
    return Json{{"id", *board.songId},
                {"title", s.text(0)},
                {"text", inRange ? slides[static_cast<size_t>(board.slideIndex)] : Json("")},
                {"slide_index", board.slideIndex},
                {"slide_count", count},
                {"updated_at", board.updatedAt}};
}

Json ndiCueJson(const ServiceContext& ctx, const LiveBoard& board) {
    // An ndi board without a file yields no cue, since there is no image to link.
    if (board.kind != "ndi" || !board.ndiFile) return nullptr;
    return Json{{"source", nullable(board.ndiSource)},
                {"image_url", ctx.mediaUrl(*board.ndiFile)},
                {"updated_at", board.updatedAt}};
}

void clearBoardKind(Call& call, const char* kind) {
    const StreamRow stream = call.stream();
    clearBoard(call.ctx, stream.id, kind);
    // The answer reads the board after clearing, so it gives null when this kind was shown and the
    // other kind otherwise.
    sendJson(call.res, 200, Json{{"live_board", boardName(readBoard(call.ctx.db, stream.id))}});
}

}  // namespace devservice
