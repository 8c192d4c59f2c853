/*
 * Builds the three church panels around one shared LiveBoardSync. On start, each panel's load is
 * handed to engine::runDetached with its own label, so the loads proceed independently of one
 * another and of this call.
 */
#include "app/console/church_live_board_state.h"

#include "engine/detached.h"

ChurchLiveBoardState::ChurchLiveBoardState(ApiClient& api, QString streamUuid, MixerBridge* mixer,
                                           PanelClock& clock, NdiPlatform ndi,
                                           SpeechPlatform speech,
                                           QObject* parent)
    : QObject(parent),
      scripture_(api, streamUuid, sync_, mixer, clock, std::move(speech)),
      songs_(api, streamUuid, sync_),
      ndi_(api, streamUuid, sync_, std::move(ndi)) {}

void ChurchLiveBoardState::start() {
    engine::runDetached(scripture_.hydrate(), "Loading scripture");
    engine::runDetached(songs_.refresh(), "Loading songs");
    engine::runDetached(ndi_.boot(), "Looking for NDI sources");
}
