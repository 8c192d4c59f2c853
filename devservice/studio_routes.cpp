/*
 * Serves the creator home screen: every stream of the caller's organisation, plus the stream the
 * operator should land on and its open event.
 */
#include "devservice/routes.h"

namespace devservice {

namespace {
void creatorHome(Call& call) {
    const auto streams = streamsOf(call.ctx.db, call.organizationId);
    Json list = Json::array();
    const StreamRow* current = nullptr;
    std::optional<EventRow> currentEvent;
    for (const auto& stream : streams) {
        list.push_back(streamJson(call.ctx, stream));
        // Only the first stream by id with an open event is picked, and once one is found no more
        // openEvent queries run. current points into streams, which lives until the function
        // returns.
        if (!currentEvent) {
            if (auto open = openEvent(call.ctx.db, stream.id)) {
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
                  {"open_event", currentEvent ? eventJson(call.ctx, *current, *currentEvent) : Json(nullptr)},
                  {"streams", list},
                  {"onboarded", true},
                  {"can_broadcast", organization.value("can_broadcast", false)}});
}
}  // namespace

void addStudioRoutes(Api& api) { api.get("/creator/home", creatorHome); }

}  // namespace devservice
