#pragma once

// What the service operations that read more than one record give back.

#include "app/models/broadcast.h"
#include "app/models/listen_page.h"

#include <QList>
#include <QString>

#include <optional>

// A stream after it was paused or ended, with its event when it has one.
struct StreamTransition {
    std::optional<EventSummary> event;
    StreamSummary stream;
};

// What the listen page shows of scripture, and which kind the board shows.
struct ScriptureState {
    std::optional<ScriptureCue> scripture;
    std::optional<QString> liveBoard;
};

// The stream's songs, the slide on the listen page, and which kind the board shows.
struct SongsState {
    std::optional<SongCue> cue;
    std::optional<QString> liveBoard;
    QList<DisplaySongItem> songs;
};
