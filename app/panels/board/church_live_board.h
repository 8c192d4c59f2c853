#pragma once

#include "app/console/ndi_panel_state.h"
#include "app/console/panel_clock.h"
#include "app/console/speech_platform.h"

#include <QString>
#include <QWidget>

#include <memory>

class ApiClient;
class ChurchLiveBoardState;
class MixerBridge;
class NdiPanel;
class ScripturePanel;
class SongPanel;

// The church live board: the scripture, song and NDI panels in one column,
// 16 apart, sharing one board state that lives exactly as long as this
// widget. The column takes only the height its panels need.
class ChurchLiveBoard : public QWidget {
    Q_OBJECT
public:
    ChurchLiveBoard(ApiClient& api, const QString& streamUuid, MixerBridge* mixer,
                    QWidget* parent = nullptr, PanelClock& clock = PanelClock::system(),
                    NdiPlatform ndi = {}, SpeechPlatform speech = {});
    ~ChurchLiveBoard() override;

    ChurchLiveBoardState& state() const { return *state_; }
    ScripturePanel* scripturePanel() const { return scripture_; }
    SongPanel* songPanel() const { return songs_; }
    NdiPanel* ndiPanel() const { return ndi_; }

private:
    std::unique_ptr<ChurchLiveBoardState> state_;
    ScripturePanel* scripture_;
    SongPanel* songs_;
    NdiPanel* ndi_;
};
