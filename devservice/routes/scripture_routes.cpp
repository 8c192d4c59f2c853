/*
 * Shows, sets, clears and suggests the Bible passage on a stream's live board. Setting one parses
 * the typed reference, looks it up with findPassage, and puts its reference and text on the board.
 * Show and set both reply with the board's scripture cue and which kind the board now shows.
 */
#include "devservice/routes/routes.h"
#include "devservice/store/bible.h"
#include "devservice/store/live_board.h"

namespace devservice {

namespace {
void show(Call& call) {
    const StreamRow stream = call.stream();
    const LiveBoard board = readBoard(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"scripture", scriptureCueJson(board)}, {"live_board", boardName(board)}});
}

void storeReference(Call& call) {
    const StreamRow stream = call.stream();
    const std::string typed = requiredString(jsonBody(call.req), "ref");
    // Input over 200 characters is refused before parsing. The error for an unparsed reference
    // quotes the input with its blanks collapsed.
    if (typed.size() > 200) throw ValidationError("ref", "That reference is too long.");
    const auto ref = parseReference(typed);
    if (!ref)
        throw ValidationError("ref", "“" + collapseBlanks(typed) +
                                         "” is not a Bible reference. Try one like John 3:16.");
    const auto passage = findPassage(call.ctx.db, *ref);
    if (!passage)
        throw ValidationError("ref", ref->canonical() + " is not in the King James text.");
    // The board is given the passage's own ref, not the typed text, and is then read back for the
    // reply.
    showScripture(call.ctx, stream.id, passage->ref, passage->text);
    const LiveBoard board = readBoard(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"scripture", scriptureCueJson(board)}, {"live_board", boardName(board)}});
}


void suggest(Call& call) {
    // The stream is resolved even though suggestPassages takes only the database and query; the
    // result is discarded.
    call.stream();
    const std::string q = call.req.get_param_value("q");
    if (q.size() > 200) throw ValidationError("q", "That search is too long.");
    sendJson(call.res, 200, Json{{"suggestions", suggestPassages(call.ctx.db, q)}});
}
}  // namespace

void addScriptureRoutes(Api& api) {
    api.get(R"(/streams/([^/]+)/scripture)", show);
    api.post(R"(/streams/([^/]+)/scripture)", storeReference);
    api.del(R"(/streams/([^/]+)/scripture)", [](Call& call) { clearBoardKind(call, "scripture"); });
    api.get(R"(/streams/([^/]+)/scripture/suggest)", suggest);
}

}  // namespace devservice
