/*
 * Reads account, stream and event rows from the database and turns them into the JSON the studio
 * gets. Every query takes db.lock() for the whole prepare, bind and step sequence, and the guard
 * lives until the row has been copied out. Row readers index columns by position, so
 * kStreamColumns and kEventColumns must keep the order readStream and readEvent expect. The JSON
 * builders work from rows already fetched, except organizationJson and userJson, which run their
 * own queries.
 */
#include "devservice/store/records.h"

#include "devservice/http/http_support.h"

namespace devservice {

namespace {
// Shared by oneStream and streamsOf; indexes 0 to 8 map to the StreamRow fields in declaration
// order.
constexpr const char* kStreamColumns =
    "id, uuid, organization_id, title, description, status, is_public, chat_enabled, "
    "background_file";
constexpr const char* kEventColumns = "id, uuid, stream_id, title, status, started_at, ended_at";

// Columns 6 and 7 are stored as integers; any nonzero value becomes true.
StreamRow readStream(const Statement& s) {
    return StreamRow{s.integer(0),      s.text(1),         s.integer(2),
                     s.text(3),         s.optionalText(4), s.text(5),
                     s.integer(6) != 0, s.integer(7) != 0, s.optionalText(8)};
}

EventRow readEvent(const Statement& s) {
    return EventRow{s.integer(0), s.text(1), s.integer(2),     s.text(3),
                    s.text(4),    s.text(5), s.optionalText(6)};
}

// The where fragment is spliced into the SQL text and must hold exactly one placeholder for value;
// callers pass only fixed fragments. value is an abbreviated template parameter, so an int64 id
// and a string uuid both bind.
std::optional<StreamRow> oneStream(Database& db, const std::string& where, auto value) {
    auto guard = db.lock();
    auto s = db.prepare(sql({"SELECT ", kStreamColumns, " FROM streams WHERE ", where}));
    s.bindAll(value);
    if (!s.step()) return std::nullopt;
    return readStream(s);
}
}  // namespace

// Matches on the digest the caller passes, not the raw token. No token row, or a token whose user
// row is gone, gives nullopt.
std::optional<Caller> findCaller(Database& db, const std::string& tokenDigest) {
    auto guard = db.lock();
    auto s = db.prepare(
        "SELECT users.id, users.organization_id FROM tokens JOIN users ON users.id = "
        "tokens.user_id "
        "WHERE tokens.token_hash = ?");
    s.bindAll(tokenDigest);
    if (!s.step()) return std::nullopt;
    return Caller{s.integer(0), s.integer(1)};
}

std::optional<StreamRow> findStream(Database& db, const std::string& uuid) {
    return oneStream(db, "uuid = ?", uuid);
}

std::optional<StreamRow> findStreamById(Database& db, std::int64_t id) {
    return oneStream(db, "id = ?", id);
}

// Ordered by id, so the first element is the oldest stream, which creatorHome falls back to; an
// organisation with no streams gives an empty vector.
std::vector<StreamRow> streamsOf(Database& db, std::int64_t organizationId) {
    auto guard = db.lock();
    auto s = db.prepare(
        sql({"SELECT ", kStreamColumns, " FROM streams WHERE organization_id = ? ORDER BY id"}));
    s.bindAll(organizationId);
    std::vector<StreamRow> rows;
    while (s.step()) rows.push_back(readStream(s));
    return rows;
}

// Both ids must match, so an event id belonging to another stream reads as absent.
std::optional<EventRow> findEvent(Database& db, std::int64_t streamId, std::int64_t eventId) {
    auto guard = db.lock();
    auto s =
        db.prepare(sql({"SELECT ", kEventColumns, " FROM events WHERE stream_id = ? AND id = ?"}));
    s.bindAll(streamId, eventId);
    if (!s.step()) return std::nullopt;
    return readEvent(s);
}

std::optional<EventRow> findEventByUuid(Database& db, const std::string& uuid) {
    auto guard = db.lock();
    auto s = db.prepare(sql({"SELECT ", kEventColumns, " FROM events WHERE uuid = ?"}));
    s.bindAll(uuid);
    if (!s.step()) return std::nullopt;
    return readEvent(s);
}

// When several events on one stream are live or paused, the one with the highest id wins.
std::optional<EventRow> openEvent(Database& db, std::int64_t streamId) {
    auto guard = db.lock();
    auto s = db.prepare(sql({"SELECT ", kEventColumns,
                             " FROM events WHERE stream_id = ? AND status IN ('live', 'paused') "
                             "ORDER BY id DESC LIMIT 1"}));
    s.bindAll(streamId);
    if (!s.step()) return std::nullopt;
    return readEvent(s);
}

// Returns JSON null when the id has no row. artwork_url is always null, and channel_url is
// ctx.origin + '/c/' + slug, so slug 'grace-chapel' gives origin + '/c/grace-chapel'.
Json organizationJson(const ServiceContext& ctx, std::int64_t organizationId) {
    auto guard = ctx.db.lock();
    auto s = ctx.db.prepare(
        "SELECT id, name, slug, theme_color, can_broadcast, creator_type FROM organizations WHERE "
        "id = ?");
    s.bindAll(organizationId);
    if (!s.step()) return nullptr;
    return Json{{"id", s.integer(0)},
                {"name", s.text(1)},
                {"slug", s.text(2)},
                {"theme_color", nullable(s.optionalText(3))},
                {"artwork_url", nullptr},
                {"channel_url", ctx.origin + "/c/" + s.text(2)},
                {"can_broadcast", s.integer(4) != 0},
                {"creator_type", s.text(5)}};
}

// The user's single organisation is wrapped in a one-element array; a missing organisation row
// makes that element null.
Json userJson(const ServiceContext& ctx, std::int64_t userId) {
    auto guard = ctx.db.lock();
    auto s = ctx.db.prepare(
        "SELECT id, name, email, onboarded, organization_id FROM users WHERE id = ?");
    s.bindAll(userId);
    if (!s.step()) return nullptr;
    return Json{{"id", s.integer(0)},
                {"name", s.text(1)},
                {"email", s.text(2)},
                {"onboarded", s.integer(3) != 0},
                {"organizations", Json::array({organizationJson(ctx, s.integer(4))})}};
}

// organizationId and backgroundFile are not sent, and listen_url is built from the stream uuid.
Json streamJson(const ServiceContext& ctx, const StreamRow& stream) {
    return Json{{"id", stream.id},
                {"uuid", stream.uuid},
                {"title", stream.title},
                {"status", stream.status},
                {"description", nullable(stream.description)},
                {"is_public", stream.isPublic},
                {"chat_enabled", stream.chatEnabled},
                {"listen_url", ctx.listenUrl(stream.uuid)}};
}

// url is the stream's listen address, not the event's, so every event of a stream carries the same
// url.
Json eventJson(const ServiceContext& ctx, const StreamRow& stream, const EventRow& event) {
    return Json{{"id", event.id},
                {"uuid", event.uuid},
                {"title", event.title},
                {"status", event.status},
                {"url", ctx.listenUrl(stream.uuid)},
                {"started_at", event.startedAt},
                {"ended_at", nullable(event.endedAt)}};
}

}  // namespace devservice
