/*
 * Runs the operator's broadcast controls: the creator home page, going live, fetching publish
 * addresses, pausing and ending. Each state change runs in one transaction that moves an event
 * between live, paused and ended and sets the stream row to live or offline alongside. Without an
 * explicit event, goLive continues the stream's open event instead of starting another. pause and
 * end tell the ingest to close what the publisher sent, and only after their transactions commit.
 * The WHIP address embeds a keyed digest of the event uuid, which validWhipKey recomputes when the
 * publisher connects.
 */
#include "devservice/media/whip_ingest.h"
#include "devservice/routes/routes.h"
#include "devservice/store/crypto.h"

namespace devservice {

namespace {
// Lists every stream of the organization. The current stream is the first, in streamsOf order,
// that has an open event, or else the first stream. With no streams, stream and open_event are
// both null.
void creatorHome(Call& call) {
    const auto streams = streamsOf(call.ctx.db, call.organizationId);
    Json list = Json::array();
    const StreamRow* current = nullptr;
    std::optional<EventRow> currentEvent;
    for (const auto& stream : streams) {
        list.push_back(streamJson(call.ctx, stream));
        if (!currentEvent) {
            if (auto open = openEvent(call.ctx.db, stream.id)) {
                // Points into streams, which is not changed again before the answer is sent.
                current = &stream;
                currentEvent = open;
            }
        }
    }
    // The stream with an open event is where the operator left off.
    if (!current && !streams.empty()) current = &streams.front();
    const Json organization = organizationJson(call.ctx, call.organizationId);
    sendJson(call.res, 200,
             Json{{"organization", organization},
                  {"stream", current ? streamJson(call.ctx, *current) : Json(nullptr)},
                  {"open_event",
                   currentEvent ? eventJson(call.ctx, *current, *currentEvent) : Json(nullptr)},
                  {"streams", list},
                  {"onboarded", true},
                  {"can_broadcast", organization.value("can_broadcast", false)}});
}

// The WHIP address carries its own key, since the publisher sends no token.
std::string whipUrl(const ServiceContext& ctx, const EventRow& event) {
    // The digest input is "whip:" plus the uuid, keyed with the server key; validWhipKey must use
    // the same input.
    return ctx.origin + "/whip/" + event.uuid + "/" +
           keyedDigest(ctx.serverKey, "whip:" + event.uuid);
}

// Listeners play the stream by WHEP while an event is open.
Json publishJson(const ServiceContext& ctx, const StreamRow& stream,
                 const std::optional<EventRow>& event) {
    // Without an event, whip_url is an empty string and whep_url is null; hls_url is always null.
    return Json{{"whip_url", event ? whipUrl(ctx, *event) : std::string()},
                {"hls_url", nullptr},
                {"whep_url", event ? Json(ctx.whepUrl(stream.uuid)) : Json(nullptr)}};
}

// ended_at is stamped only on a move to ended; any other status keeps it. status is bound twice:
// once for the column and once for the CASE test.
void setEventStatus(Database& db, std::int64_t eventId, const std::string& status) {
    db.prepare(
          "UPDATE events SET status = ?, ended_at = CASE WHEN ? = 'ended' THEN ? ELSE ended_at END "
          "WHERE id = ?")
        .bindAll(status, status, utcNow(), eventId)
        .run();
}

void setStreamStatus(Database& db, std::int64_t streamId, const std::string& status) {
    db.prepare("UPDATE streams SET status = ? WHERE id = ?").bindAll(status, streamId).run();
}

// A missing organization counts as not allowed, since step() finds no row.
bool canBroadcast(Database& db, std::int64_t organizationId) {
    auto guard = db.lock();
    auto s = db.prepare("SELECT can_broadcast FROM organizations WHERE id = ?");
    s.bindAll(organizationId);
    return s.step() && s.integer(0) != 0;
}

void goLive(Call& call) {
    const StreamRow stream = call.stream();
    const Json body = jsonBody(call.req);
    const auto eventId = optionalInteger(body, "event_id");
    if (!canBroadcast(call.ctx.db, call.organizationId))
        throw HttpError(403, "This account cannot broadcast.");

    const EventRow event = call.ctx.db.transaction([&] {
        std::optional<EventRow> event;
        // The chosen event must belong to this stream. Any status except ended is set live again,
        // so a paused event resumes.
        if (eventId) {
            event = findEvent(call.ctx.db, stream.id, *eventId);
            if (!event) throw HttpError(404, "That event does not exist on this stream.");
            if (event->status == "ended")
                throw ValidationError(
                    "event_id", "That event has ended. Go live without it to start a new one.");
        } else {
            // Never two open events on one stream: an open one is continued.
            event = openEvent(call.ctx.db, stream.id);
        }
        if (!event) {
            // A new event's title is the stream title plus the first ten characters of the current
            // time stamp.
            const std::string now = utcNow();
            call.ctx.db
                .prepare(
                    "INSERT INTO events (uuid, stream_id, title, status, started_at) VALUES (?, ?, "
                    "?, 'live', ?)")
                .bindAll(randomUuid(), stream.id, stream.title + " — " + now.substr(0, 10), now)
                .run();
            event = findEvent(call.ctx.db, stream.id, call.ctx.db.lastInsertId());
        }
        setEventStatus(call.ctx.db, event->id, "live");
        setStreamStatus(call.ctx.db, stream.id, "live");
        // Read back, so the returned event carries the status just written.
        return *findEvent(call.ctx.db, stream.id, event->id);
    });
    // Read after commit, so the stream in the answer shows live.
    const StreamRow updated = *findStreamById(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"stream", streamJson(call.ctx, updated)},
                  {"event", eventJson(call.ctx, updated, event)},
                  {"publish", publishJson(call.ctx, updated, event)}});
}

// Read-only. The publish addresses for the open event, if there is one, are merged into the
// answer's top level beside stream and event.
void publish(Call& call) {
    const StreamRow stream = call.stream();
    const auto event = openEvent(call.ctx.db, stream.id);
    Json answer{{"stream", streamJson(call.ctx, stream)},
                {"event", event ? eventJson(call.ctx, stream, *event) : Json(nullptr)}};
    answer.update(publishJson(call.ctx, stream, event));
    sendJson(call.res, 200, answer);
}

void pause(Call& call) {
    const StreamRow stream = call.stream();
    const EventRow event = call.ctx.db.transaction([&] {
        auto open = openEvent(call.ctx.db, stream.id);
        if (!open) throw HttpError(409, "This stream has no open event to pause.");
        // A paused event stays open, so the stream still counts as live.
        setEventStatus(call.ctx.db, open->id, "paused");
        // Reached only when an open event was found, so the dereference has a row.
        return *findEvent(call.ctx.db, stream.id, open->id);
    });
    // The publisher reconnects on resume; what it sent until now is over.
    call.ctx.ingest->endEvent(event.uuid);
    const StreamRow updated = *findStreamById(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"stream", streamJson(call.ctx, updated)},
                  {"event", eventJson(call.ctx, updated, event)}});
}

void end(Call& call) {
    const StreamRow stream = call.stream();
    // Ending what has already ended is not an error: the stream is simply offline.
    const auto event = call.ctx.db.transaction([&] {
        auto open = openEvent(call.ctx.db, stream.id);
        if (open) setEventStatus(call.ctx.db, open->id, "ended");
        setStreamStatus(call.ctx.db, stream.id, "offline");
        // The event is read back after ending, so it carries ended_at; with no open event the
        // result is empty.
        return open ? findEvent(call.ctx.db, stream.id, open->id) : std::nullopt;
    });
    if (event) call.ctx.ingest->endEvent(event->uuid);
    const StreamRow updated = *findStreamById(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"stream", streamJson(call.ctx, updated)},
                  {"event", event ? eventJson(call.ctx, updated, *event) : Json(nullptr)}});
}
}  // namespace

// Recomputes the digest from the uuid and compares it with the key from the address.
bool validWhipKey(const ServiceContext& ctx, const std::string& eventUuid, const std::string& key) {
    return equalDigests(key, keyedDigest(ctx.serverKey, "whip:" + eventUuid));
}

void addStudioRoutes(Api& api) {
    api.get("/creator/home", creatorHome);
    api.post(R"(/streams/([^/]+)/go-live)", goLive);
    api.get(R"(/streams/([^/]+)/publish)", publish);
    api.post(R"(/streams/([^/]+)/pause)", pause);
    api.post(R"(/streams/([^/]+)/end)", end);
}

}  // namespace devservice
