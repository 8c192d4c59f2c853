/*
 * Serves a stream's songs over HTTP: listing, creating, editing and deleting them, and cueing,
 * stepping and clearing the song slide shown on the stream's live board. readSong checks incoming
 * JSON and takes the slides either from an explicit list or from the body's blank-line-separated
 * verses. Slides are stored as one JSON text, and songJson reads them back with a derived slide
 * count. Writes that touch both a song and the board run in one database transaction, so edits and
 * deletes keep the board's cued slide within the song.
 */
#include "devservice/routes/routes.h"
#include "devservice/store/live_board.h"

#include <sstream>

namespace devservice {

namespace {
// Verses are separated by blank lines.
Json slidesFromBody(const std::string& body) {
    // Lines gather into the current verse until a blank or whitespace-only line, which flushes it
    // as one trimmed slide. Runs of blank lines add no empty slides, so "A\nB\n\n\nC" gives two
    // slides: one for A and B, and one for C.
    Json slides = Json::array();
    std::string verse, line;
    std::istringstream in(body);
    auto flush = [&] {
        if (auto text = trimmed(verse); !text.empty()) slides.push_back(text);
        verse.clear();
    };
    while (std::getline(in, line)) {
        if (trimmed(line).empty())
            flush();
        else
            verse += line + "\n";
    }
    // The last verse has no blank line after it; without this flush it would be lost.
    flush();
    return slides;
}

// Once readSong returns, slides is a JSON array of 1 to 200 strings, none of them blank.
struct SongInput {
    std::string title;
    std::string body;
    Json slides;
};

// Title is required and trimmed; body defaults to empty. The size limits count bytes. An absent or
// null slides field means slides come from the body. A given list replaces the body's verses
// entirely: blank entries are dropped and the rest are kept as sent.
SongInput readSong(const Json& body) {
    SongInput song{trimmed(requiredString(body, "title")),
                   optionalString(body, "body").value_or(""), Json::array()};
    if (song.title.size() > 200)
        throw ValidationError("title", "The title may be at most 200 characters.");
    if (song.body.size() > 50000) throw ValidationError("body", "The song text is too long.");
    auto slides = body.find("slides");
    if (slides == body.end() || slides->is_null()) {
        song.slides = slidesFromBody(song.body);
    } else {
        if (!slides->is_array())
            throw ValidationError("slides", "The slides field must be a list of texts.");
        for (const auto& slide : *slides) {
            if (!slide.is_string()) throw ValidationError("slides", "Every slide must be a text.");
            if (!trimmed(slide.get<std::string>()).empty()) song.slides.push_back(slide);
        }
    }
    // Reached when the body has no non-blank verse or when every supplied slide was blank; both
    // cases are reported against body.
    if (song.slides.empty())
        throw ValidationError("body",
                              "Write at least one verse; separate verses with a blank line.");
    if (song.slides.size() > 200)
        throw ValidationError("slides", "A song may have at most 200 slides.");
    return song;
}

// songJson reads these columns by index in this order: 0 id, 1 title, 2 body, 3 slides, 4
// updated_at.
constexpr const char* kSongColumns = "id, title, body, slides, updated_at";

Json songJson(const Statement& s) {
    // Parsing does not throw (the false argument). A stored text that is not an array becomes an
    // empty list, giving slide_count 0 instead of a failed request.
    Json slides = Json::parse(s.text(3), nullptr, false);
    if (!slides.is_array()) slides = Json::array();
    return Json{{"id", s.integer(0)}, {"title", s.text(1)},           {"body", s.text(2)},
                {"slides", slides},   {"slide_count", slides.size()}, {"updated_at", s.text(4)}};
}

// Scoped to the stream, so a song id belonging to another stream gives the same 404 as a missing
// one. update, remove and cue call it first for exactly that check.
Json songById(Database& db, const StreamRow& stream, std::int64_t id) {
    auto guard = db.lock();
    auto s =
        db.prepare(sql({"SELECT ", kSongColumns, " FROM songs WHERE stream_id = ? AND id = ?"}));
    s.bindAll(stream.id, id);
    if (!s.step()) throw HttpError(404, "That song does not exist on this stream.");
    return songJson(s);
}

// Reads the board again after the cue has changed, so the answer shows what is now live.
Json cueAnswer(Call& call, const StreamRow& stream) {
    const LiveBoard board = readBoard(call.ctx.db, stream.id);
    return Json{{"song", songCueJson(call.ctx, board)}, {"live_board", boardName(board)}};
}

// Songs sort by title case-insensitively, with id breaking ties. The guard's block ends before
// readBoard runs.
void index(Call& call) {
    const StreamRow stream = call.stream();
    Json songs = Json::array();
    {
        auto guard = call.ctx.db.lock();
        auto s = call.ctx.db.prepare(
            sql({"SELECT ", kSongColumns,
                 " FROM songs WHERE stream_id = ? ORDER BY title COLLATE NOCASE, id"}));
        s.bindAll(stream.id);
        while (s.step()) songs.push_back(songJson(s));
    }
    const LiveBoard board = readBoard(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"songs", songs},
                  {"cue", songCueJson(call.ctx, board)},
                  {"live_board", boardName(board)}});
}

void create(Call& call) {
    const StreamRow stream = call.stream();
    const SongInput song = readSong(jsonBody(call.req));
    // The insert and lastInsertId share one transaction, so the id is this insert's row.
    const auto id = call.ctx.db.transaction([&] {
        call.ctx.db
            .prepare(
                "INSERT INTO songs (stream_id, title, body, slides, updated_at) VALUES (?, ?, ?, "
                "?, ?)")
            .bindAll(stream.id, song.title, song.body, song.slides.dump(), utcNow())
            .run();
        return call.ctx.db.lastInsertId();
    });
    sendJson(call.res, 201, Json{{"song", songById(call.ctx.db, stream, id)}});
}

void update(Call& call) {
    const StreamRow stream = call.stream();
    const std::int64_t id = pathId(call.match(2));
    const SongInput song = readSong(jsonBody(call.req));
    call.ctx.db.transaction([&] {
        // Stream ownership check. Its 404 aborts the transaction before anything is written.
        songById(call.ctx.db, stream, id);
        call.ctx.db
            .prepare(
                "UPDATE songs SET title = ?, body = ?, slides = ?, updated_at = ? WHERE id = ?")
            .bindAll(song.title, song.body, song.slides.dump(), utcNow(), id)
            .run();
        // A cued slide that no longer exists falls back to the song's last one.
        const LiveBoard board = readBoard(call.ctx.db, stream.id);
        // Example: the board is at slide 5 and the edit leaves 3 slides, so the board moves to
        // slide 2. readSong guarantees at least one slide, so the index never goes below 0. A cue
        // that still fits is left alone.
        if (board.kind == "song" && board.songId == id &&
            board.slideIndex >= static_cast<std::int64_t>(song.slides.size()))
            showSong(call.ctx, stream.id, id, static_cast<std::int64_t>(song.slides.size()) - 1);
    });
    sendJson(call.res, 200, Json{{"song", songById(call.ctx.db, stream, id)}});
}

void remove(Call& call) {
    const StreamRow stream = call.stream();
    const std::int64_t id = pathId(call.match(2));
    call.ctx.db.transaction([&] {
        songById(call.ctx.db, stream, id);
        const LiveBoard board = readBoard(call.ctx.db, stream.id);
        // The board is cleared before the delete in the same transaction, so after commit it never
        // names the removed song.
        if (board.kind == "song" && board.songId == id) clearBoard(call.ctx, stream.id, "song");
        call.ctx.db.prepare("DELETE FROM songs WHERE id = ?").bindAll(id).run();
    });
    sendJson(call.res, 200, Json{{"deleted", true}});
}

void cue(Call& call) {
    const StreamRow stream = call.stream();
    const std::int64_t id = pathId(call.match(2));
    // With no slide_index, the first slide is cued.
    const auto slideIndex = optionalInteger(jsonBody(call.req), "slide_index").value_or(0);
    // One transaction, so a delete cannot slip in between the check and the cue.
    call.ctx.db.transaction([&] {
        const auto count = static_cast<std::int64_t>(
            songById(call.ctx.db, stream, id)["slide_count"].get<std::int64_t>());
        // Example: for 3 slides, indexes 0 to 2 pass; 3 fails with "the song has 3 slides."
        if (slideIndex < 0 || slideIndex >= count)
            throw ValidationError("slide_index", "That slide does not exist; the song has " +
                                                     std::to_string(count) +
                                                     (count == 1 ? " slide." : " slides."));
        showSong(call.ctx, stream.id, id, slideIndex);
    });
    sendJson(call.res, 200, cueAnswer(call, stream));
}

// Steps the cued song; the first and last slides are where stepping stops.
void step(Call& call, int direction) {
    const StreamRow stream = call.stream();
    call.ctx.db.transaction([&] {
        const LiveBoard board = readBoard(call.ctx.db, stream.id);
        const Json current = songCueJson(call.ctx, board);
        // A null cue means the board is not showing a song.
        if (current.is_null())
            throw HttpError(409, "No song is on the listen page. Cue a song first.");
        const std::int64_t count = current["slide_count"];
        // Example: with 4 slides cued at 3, +1 gives clamp(4, 0, 3) = 3, so nothing changes and
        // showSong is skipped. At 0, -1 stays 0. The max with 0 keeps the upper bound valid if
        // slide_count is 0.
        const std::int64_t next = std::clamp<std::int64_t>(board.slideIndex + direction, 0,
                                                           std::max<std::int64_t>(count - 1, 0));
        if (next != board.slideIndex) showSong(call.ctx, stream.id, *board.songId, next);
    });
    sendJson(call.res, 200, cueAnswer(call, stream));
}

}  // namespace

// Group 1 is the stream and group 2 the song id read by pathId. The cue/next and cue/previous
// paths cannot match songs/(\d+)/cue, since "cue" is not digits.
void addSongRoutes(Api& api) {
    api.get(R"(/streams/([^/]+)/songs)", index);
    api.post(R"(/streams/([^/]+)/songs)", create);
    api.put(R"(/streams/([^/]+)/songs/(\d+))", update);
    api.del(R"(/streams/([^/]+)/songs/(\d+))", remove);
    api.post(R"(/streams/([^/]+)/songs/(\d+)/cue)", cue);
    api.post(R"(/streams/([^/]+)/songs/cue/next)", [](Call& call) { step(call, +1); });
    api.post(R"(/streams/([^/]+)/songs/cue/previous)", [](Call& call) { step(call, -1); });
    api.del(R"(/streams/([^/]+)/songs/cue)", [](Call& call) { clearBoardKind(call, "song"); });
}

}  // namespace devservice
