#pragma once

#include "engine/facilities/webrtc_stack.h"

#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

// The studio's sound desk. The microphone strip and the playlist strip sum
// into the programme, what listeners hear: Master, then the layout. The
// monitor, what the operator hears, goes to the chosen output. Every
// callback runs on the UI thread; every failure raises PlatformException.

enum class ProgrammeLayout { Stereo, Mono };

struct StripControls {
    double gain = 1.0;     // the fader, linear
    bool muted = false;    // the M pad: silent in the programme
    double monitor = 0.0;  // how loud the strip is on the monitor output, 0 to 1
};

struct MixLevels {
    // Linear peaks, 0 to 1: the programme after Master, and each strip after
    // its fader.
    double master = 0;
    double mic = 0;
    double playlist = 0;
    // EBU R128 loudness of the programme in LUFS; none while too quiet to
    // measure.
    std::optional<double> momentaryLufs;
    std::optional<double> shortTermLufs;
};

// Where a player sends its sound into the desk, as long as this object lives.
class MixFeed {
public:
    virtual ~MixFeed();
    // Interleaved stereo 32-bit float samples at 48 kHz, as they play; safe
    // to call from any thread.
    virtual void push(const float* frames, std::size_t count) = 0;
    // Said by the player, on the UI thread, before it starts and after it
    // stops: the headphones are mixed only while something can be heard.
    virtual void setPlaying(bool playing) = 0;
};

class AudioMix {
public:
    virtual ~AudioMix();

    // The captured track that feeds the microphone strip (a track this
    // stack's getUserMedia made); none silences the strip at once.
    virtual void setMicTrack(std::shared_ptr<MediaStreamTrack> track) = 0;
    virtual void setMic(StripControls controls) = 0;
    // `toProgramme`: the playlist is heard by listeners, not only locally.
    virtual void setPlaylist(StripControls controls, bool toProgramme) = 0;
    virtual void setMaster(double gain, ProgrammeLayout layout) = 0;
    // "default" or an output's device id. When the new output cannot be
    // opened the previous one stays and the failure is raised.
    virtual QCoro::Task<> setMonitorOutput(QString deviceId) = 0;
    // A feed the playlist strip takes in.
    virtual std::shared_ptr<MixFeed> openPlaylistFeed() = 0;
    // A feed heard on the monitor output alone, at full level: it has no way
    // into the programme, so listeners never hear it (listening back while live).
    virtual std::shared_ptr<MixFeed> openHeadphonesFeed() = 0;
    // The programme as a track that a peer connection can publish.
    virtual std::shared_ptr<MediaStreamTrack> programme() = 0;
    // The programme as listeners hear it (after Master and the layout), as
    // interleaved stereo 32-bit float frames at 48 kHz, handed to `take` on
    // the desk's own thread as each block is mixed, until the handle goes.
    // `take` must not wait for anything.
    using ProgrammeTap = std::function<void(const float* frames, std::size_t count)>;
    virtual std::shared_ptr<void> tapProgramme(ProgrammeTap take) = 0;
    // About twenty times a second.
    virtual void setLevelListener(std::function<void(const MixLevels&)> listener) = 0;
    // A part of the desk stopped after it had started: a microphone gone, the
    // monitor output lost. The sentence is meant for the operator.
    virtual void setFailureListener(std::function<void(QString sentence)> listener) = 0;
};

}  // namespace engine
