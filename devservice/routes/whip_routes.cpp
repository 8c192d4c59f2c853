/*
 * Speaks WHIP for publishers and WHEP for listeners over HTTP. An SDP offer is posted, the answer
 * SDP returns with 201 and a Location naming a session, and that session address can later be
 * queried or deleted. Publishing needs a known event uuid, its keyed digest in the path and a live
 * event. Listening needs only a public stream. The ingest and relay do the media work; this code
 * maps their outcomes to statuses: a bad offer gives 400, a closed event 409, a full relay 503 and
 * an unknown session 404.
 */
#include "devservice/media/listen_relay.h"
#include "devservice/media/whip_ingest.h"
#include "devservice/routes/routes.h"

#include <algorithm>
#include <cctype>

namespace devservice {

namespace {
// "application/sdp", in any case, optionally with parameters.
bool sdpContentType(const std::string& header) {
    // Only the part before any ';' counts, trimmed and lowercased, so "Application/SDP; x=y"
    // passes. An empty header does not.
    std::string type = trimmed(header.substr(0, header.find(';')));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "application/sdp";
}

void requireSdp(const Call& call) {
    if (!sdpContentType(call.req.get_header_value("Content-Type")))
        throw HttpError(415, "Send the offer as application/sdp.");
}

void answerSdp(Call& call, const std::string& location, const std::string& sdp) {
    call.res.status = 201;
    call.res.set_header("Location", location);
    call.res.set_content(sdp, "application/sdp");
}

// The publisher sends no token: the address itself, handed only to the
// stream's owner, is the permission.
void offer(Call& call) {
    const std::string eventUuid = call.match(1);
    // Taken first: a pause or end from here on closes the session being made.
    const auto admission = call.ctx.ingest->admission(eventUuid);
    const auto event = findEventByUuid(call.ctx.db, eventUuid);
    // An unknown uuid and a wrong key get the same 404, so the answer does not say which was
    // wrong.
    if (!event || !validWhipKey(call.ctx, eventUuid, call.match(2)))
        throw HttpError(404, "That publish address is not valid.");
    if (event->status != "live") throw HttpError(409, "That event is not live. Go live first.");
    // Checked after the address, so a bad address gets 404 whatever the content type.
    requireSdp(call);
    const auto stream = findStreamById(call.ctx.db, event->streamId);
    WhipIngest::Answer answer;
    try {
        // The admission taken earlier lets accept refuse with EventClosed if a pause or end has
        // happened since.
        answer = call.ctx.ingest->accept(admission, eventUuid, stream->uuid, call.req.body);
    } catch (const BadOffer& e) {
        throw HttpError(400, e.what());
    } catch (const WhipIngest::EventClosed& e) {
        throw HttpError(409, e.what());
    }
    answerSdp(call, "/whip/sessions/" + answer.sessionId, answer.sdp);
}

// DELETE and GET of a session address, for either kind of session.
void answerEnded(Call& call, bool ended, const char* missing) {
    // The session methods report false for an unknown id, which becomes 404 with the given
    // sentence.
    if (!ended) throw HttpError(404, missing);
    sendJson(call.res, 200, Json{{"ended", true}});
}

void answerStatus(Call& call, const std::optional<Json>& status, const char* missing) {
    if (!status) throw HttpError(404, missing);
    sendJson(call.res, 200, *status);
}

constexpr const char* kNoPublication = "That publish session does not exist.";
constexpr const char* kNoListening = "That listening session does not exist.";

// Listening is as public as the listen page.
void listenOffer(Call& call) {
    const auto stream = findStream(call.ctx.db, call.match(1));
    if (!stream || !stream->isPublic) throw HttpError(404, "That stream does not exist.");
    requireSdp(call);
    ListenRelay::Answer answer;
    try {
        answer = call.ctx.relay->listen(stream->uuid, call.req.body);
    } catch (const BadOffer& e) {
        throw HttpError(400, e.what());
    } catch (const ListenRelay::Full& e) {
        throw HttpError(503, e.what());
    }
    answerSdp(call, "/whep/sessions/" + answer.sessionId, answer.sdp);
}
}  // namespace

void addWhipRoutes(Api& api) {
    // Event uuids are 36 hex-or-dash characters, keys are 64 hex characters, and session ids are
    // 32 hex characters.
    api.publicPost(R"(/whip/([0-9a-f-]{36})/([0-9a-f]{64}))", offer);
    api.publicDel(R"(/whip/sessions/([0-9a-f]{32}))", [](Call& call) {
        answerEnded(call, call.ctx.ingest->end(call.match(1)), kNoPublication);
    });
    api.publicGet(R"(/whip/sessions/([0-9a-f]{32}))", [](Call& call) {
        answerStatus(call, call.ctx.ingest->status(call.match(1)), kNoPublication);
    });
    api.publicPost(R"(/whep/([0-9a-f-]{36}))", listenOffer);
    api.publicDel(R"(/whep/sessions/([0-9a-f]{32}))", [](Call& call) {
        answerEnded(call, call.ctx.relay->end(call.match(1)), kNoListening);
    });
    api.publicGet(R"(/whep/sessions/([0-9a-f]{32}))", [](Call& call) {
        answerStatus(call, call.ctx.relay->status(call.match(1)), kNoListening);
    });
}

}  // namespace devservice
