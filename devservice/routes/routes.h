#pragma once

#include "devservice/http/api.h"

namespace devservice {

// Each concern adds its own routes.
void addAuthRoutes(Api& api);
void addStudioRoutes(Api& api);
void addLibraryRoutes(Api& api);
void addGalleryRoutes(Api& api);
void addScriptureRoutes(Api& api);
void addSongRoutes(Api& api);
void addNdiRoutes(Api& api);
void addPublicRoutes(Api& api);
void addWhipRoutes(Api& api);

// Takes `kind` off the stream's live board, if shown, and answers what the
// board shows now. The clear route of scripture, songs and NDI stills.
void clearBoardKind(Call& call, const char* kind);

// Whether a WHIP address's key is the one go-live handed out for that event.
bool validWhipKey(const ServiceContext& ctx, const std::string& eventUuid, const std::string& key);

}  // namespace devservice
