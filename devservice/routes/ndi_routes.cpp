/*
 * Puts a still image from an NDI source on the stream's live board and takes it off again. A still
 * is stored, then shown with its source name ("NDI" when none is given). If showNdi throws, the
 * stored file is removed. The reply gives the board's NDI cue and the kind the board now shows.
 */
#include "devservice/http/uploads.h"
#include "devservice/routes/routes.h"
#include "devservice/store/live_board.h"

namespace devservice {

namespace {
void storeStill(Call& call) {
    const StreamRow stream = call.stream();
    const Upload still =
        requireUpload(call, "image", MediaCategory::image, "The NDI still must be a JPEG image.");
    // requireUpload accepts any allowed image type; this extra check narrows stills to JPEG only.
    if (still.type.mimeType != "image/jpeg")
        throw ValidationError("image", "The NDI still must be a JPEG image.");
    const std::string source = formText(call, "source", 200).value_or("NDI");
    const std::string stored = storeFile(call.ctx, still.part->content, still.type.extension);
    try {
        showNdi(call.ctx, stream.id, source, stored);
    } catch (...) {
        removeStoredFile(call.ctx, stored);
        throw;
    }
    const LiveBoard board = readBoard(call.ctx.db, stream.id);
    sendJson(call.res, 200,
             Json{{"ndi", ndiCueJson(call.ctx, board)}, {"live_board", boardName(board)}});
}

}  // namespace

void addNdiRoutes(Api& api) {
    api.upload(R"(/streams/([^/]+)/ndi)", storeStill);
    api.del(R"(/streams/([^/]+)/ndi)", [](Call& call) { clearBoardKind(call, "ndi"); });
}

}  // namespace devservice
