#pragma once

// What the operator set on the console's strips: the one place a new
// publication, the desk and the chassis all read.
struct MixControls {
    double micGain = 1.0;  // linear
    bool micMuted = false;
    bool micCued = false;
    double playlistGain = 1.0;
    bool playlistMuted = false;
    bool playlistCued = false;
    double masterGain = 1.0;
    bool mono = false;
    // The chosen stream's remembered choice: its listeners hear the playlist.
    bool playlistToListeners = false;

    bool operator==(const MixControls&) const = default;
};
