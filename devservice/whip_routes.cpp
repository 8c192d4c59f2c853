/*
 * Registers the public WHIP routes: a POST of an SDP offer to an event's publish address opens an
 * ingest session, and DELETE or GET on the session path ends it or reports its status. Each
 * handler passes the work to the context's WhipIngest and turns its failures into HttpError
 * statuses.
 */
#include "devservice/routes.h"
#include "devservice/whip_ingest.h"

namespace devservice {

namespace {
// The publisher sends no token: the address itself, handed only to the
// stream's owner, is the permission.
void offer(Call& call) {
    const std::string eventUuid = call.match(1);
    const auto event = findEventByUuid(call.ctx.db, eventUuid);
    // An unknown event and a wrong key give the same 404, so the reply does not say which part
    // failed.
    if (!event || !validWhipKey(call.ctx, eventUuid, call.match(2)))
        throw HttpError(404, "That publish address is not valid.");
    if (event->status != "live") throw HttpError(409, "That event is not live. Go live first.");
    const std::string type = call.req.get_header_value("Content-Type");
    // rfind at position 0 tests only the prefix, so a type with parameters, such as
    // "application/sdp; charset=utf-8", is accepted.
    if (type.rfind("application/sdp", 0) != 0)
        throw HttpError(415, "Send the offer as application/sdp.");
    WhipIngest::Answer answer;
    try {
        answer = call.ctx.ingest->accept(eventUuid, call.req.body);
    } catch (const WhipIngest::BadOffer& e) {
        throw HttpError(400, e.what());
    }
    call.res.status = 201;
    // The Location path has the prefix that the DELETE and GET routes below match.
    call.res.set_header("Location", "/whip/sessions/" + answer.sessionId);
    call.res.set_content(answer.sdp, "application/sdp");
}

void end(Call& call) {
    if (!call.ctx.ingest->end(call.match(1)))
        throw HttpError(404, "That publish session does not exist.");
    sendJson(call.res, 200, Json{{"ended", true}});
}

void status(Call& call) {
    auto status = call.ctx.ingest->status(call.match(1));
    if (!status) throw HttpError(404, "That publish session does not exist.");
    sendJson(call.res, 200, *status);
}
}  // namespace

void addWhipRoutes(Api& api) {
    api.publicPost(R"(/whip/([0-9a-f-]{36})/([0-9a-f]{64}))", offer);
    api.publicDel(R"(/whip/sessions/([0-9a-f]{32}))", end);
    api.publicGet(R"(/whip/sessions/([0-9a-f]{32}))", status);
}

}  // namespace devservice
