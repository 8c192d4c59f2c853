/*
 * Builds the board state, then the scripture, song and NDI panels that each show a part of it,
 * stacks them in a column with a trailing stretch, and starts the state only after the panels
 * exist. The destructor removes the panels before the state is destroyed.
 */
#include "app/panels/board/church_live_board.h"

#include "app/console/church_live_board_state.h"
#include "app/panels/board/ndi_panel.h"
#include "app/panels/board/scripture_panel.h"
#include "app/panels/board/song_panel.h"

#include <QVBoxLayout>

ChurchLiveBoard::ChurchLiveBoard(ApiClient& api, const QString& streamUuid, MixerBridge* mixer,
                                 QWidget* parent, PanelClock& clock, NdiPlatform ndi,
                                 SpeechPlatform speech)
    : QWidget(parent),
      state_(std::make_unique<ChurchLiveBoardState>(api, streamUuid, mixer, clock, std::move(ndi),
                                                    std::move(speech))) {
    setObjectName(QStringLiteral("churchLiveBoard"));
    scripture_ = new ScripturePanel(state_->scripture(), this);
    songs_ = new SongPanel(state_->songs(), this);
    ndi_ = new NdiPanel(state_->ndi(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(scripture_);
    column->addWidget(songs_);
    column->addWidget(ndi_);
    column->addStretch();
    state_->start();
}

// The panels go first: they hold references into the state.
ChurchLiveBoard::~ChurchLiveBoard() {
    // Deleted here, the panels leave the child list, so the base widget's child cleanup, which
    // runs after state_ is destroyed, never reaches them.
    delete scripture_;
    delete songs_;
    delete ndi_;
}
