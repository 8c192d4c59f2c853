#pragma once

#include "app/console/ndi_panel_state.h"
#include "app/console/panel_clock.h"
#include "app/console/scripture_panel_state.h"
#include "app/console/song_panel_state.h"
#include "app/services/live_board_sync.h"

#include <QObject>
#include <QString>

class ApiClient;
class MixerBridge;

// The church live board: one LiveBoardSync shared by its panels, which all
// live exactly as long as the board. A board made afresh loads every panel
// from the service again.
class ChurchLiveBoardState : public QObject {
    Q_OBJECT
public:
    ChurchLiveBoardState(ApiClient& api, QString streamUuid, MixerBridge* mixer,
                         PanelClock& clock = PanelClock::system(), NdiPlatform ndi = {},
                         SpeechPlatform speech = {},
                         QObject* parent = nullptr);

    LiveBoardSync& sync() { return sync_; }
    ScripturePanelState& scripture() { return scripture_; }
    SongPanelState& songs() { return songs_; }
    NdiPanelState& ndi() { return ndi_; }

    // Every panel loads what the listen page shows now.
    void start();

private:
    // Declared first: the panels listen to it until they are gone.
    LiveBoardSync sync_;
    ScripturePanelState scripture_;
    SongPanelState songs_;
    NdiPanelState ndi_;
};
