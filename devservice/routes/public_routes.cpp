/*
 * Routes that need no sign-in: stored media files, a stream's listen page and its polled state,
 * and an organization's channel page listing its public streams. A stream that is missing or not
 * public gives 404 on both listen routes. The page route answers with a small HTML page instead of
 * the JSON error.
 */
#include "devservice/pages/listen_page.h"
#include "devservice/routes/routes.h"
#include "devservice/store/media_store.h"

#include <map>

namespace devservice {

namespace {
// Looks up the text after the last dot. An unknown extension gives "", which media turns into 404,
// so audio extensions such as mp3 are never served here. Example: "abc.png" → "image/png". With no
// dot, npos + 1 wraps to 0 and the whole name is looked up.
std::string mimeFor(const std::string& name) {
    static const std::map<std::string, std::string> types{
        {"jpg", "image/jpeg"},  {"png", "image/png"}, {"gif", "image/gif"},
        {"webp", "image/webp"}, {"mp4", "video/mp4"}, {"mov", "video/quicktime"},
        {"webm", "video/webm"},
    };
    // The lookup is case-sensitive, though the route pattern already allows only lowercase
    // extensions.
    auto it = types.find(name.substr(name.rfind('.') + 1));
    return it == types.end() ? "" : it->second;
}

// Photos, reels, backgrounds and stills are public like the page showing
// them; their generated names are the only way to reach them. Library audio
// is not served here.
void media(Call& call) {
    const std::string name = call.match(1);
    const std::string mime = mimeFor(name);
    if (mime.empty()) throw HttpError(404, "Not found.");
    sendFile(call.res, storedPath(call.ctx, name), mime, "Not found.");
    call.res.set_header("X-Content-Type-Options", "nosniff");
    call.res.set_header("Cache-Control", "public, max-age=86400");
}

StreamRow publicStream(const Call& call) {
    auto stream = findStream(call.ctx.db, call.match(1));
    if (!stream || !stream->isPublic) throw HttpError(404, "That stream does not exist.");
    return *stream;
}

void listenPage(Call& call) {
    StreamRow stream;
    try {
        stream = publicStream(call);
    } catch (const HttpError&) {
        call.res.status = 404;
        call.res.set_content(
            "<!doctype html><title>Not found</title><p>This stream does not exist.</p>",
            "text/html; charset=utf-8");
        return;
    }
    // Both the page and its state are sent with no-store, so each visit and each poll read the
    // current board.
    call.res.set_header("Cache-Control", "no-store");
    call.res.set_content(listenPageHtml(stream, listenState(call.ctx, stream)),
                         "text/html; charset=utf-8");
}

void listenStateRoute(Call& call) {
    const StreamRow stream = publicStream(call);
    call.res.set_header("Cache-Control", "no-store");
    sendJson(call.res, 200, listenState(call.ctx, stream));
}

void channelPage(Call& call) {
    std::optional<std::pair<std::int64_t, std::string>> organization;
    {
        auto guard = call.ctx.db.lock();
        auto s = call.ctx.db.prepare("SELECT id, name FROM organizations WHERE slug = ?");
        s.bindAll(call.match(1));
        if (s.step()) organization.emplace(s.integer(0), s.text(1));
    }
    if (!organization) {
        call.res.status = 404;
        call.res.set_content(
            "<!doctype html><title>Not found</title><p>This channel does not exist.</p>",
            "text/html; charset=utf-8");
        return;
    }
    std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
                       htmlEscape(organization->second) +
                       "</title></head><body style=\"font-family: sans-serif\"><h1>" +
                       htmlEscape(organization->second) + "</h1><ul>";
    // Only public streams are listed, each linking to its listen page. Every stored text is
    // escaped, and any status other than "live" shows as offline.
    for (const auto& stream : streamsOf(call.ctx.db, organization->first))
        if (stream.isPublic)
            page += "<li><a href=\"/listen/" + htmlEscape(stream.uuid) + "\">" +
                    htmlEscape(stream.title) + "</a> — " +
                    (stream.status == "live" ? "live" : "offline") + "</li>";
    page += "</ul></body></html>";
    call.res.set_content(page, "text/html; charset=utf-8");
}
}  // namespace

void addPublicRoutes(Api& api) {
    // The name must be 32 lowercase hex digits, a dot and a 2–5 character extension, so no path
    // separator reaches storedPath.
    api.publicGet(R"(/media/([0-9a-f]{32}\.[a-z0-9]{2,5}))", media);
    // The trailing slash is optional; the page script strips it before adding "/state" for
    // polling.
    api.publicGet(R"(/listen/([^/]+)/?)", listenPage);
    api.publicGet(R"(/listen/([^/]+)/state)", listenStateRoute);
    api.publicGet(R"(/c/([^/]+))", channelPage);
}

}  // namespace devservice
