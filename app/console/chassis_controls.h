#pragma once

#include "app/console/field_change.h"
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class MixerBridge;
class StatusLine;

// The console chassis' controls: strip faders and pads, the microphone and
// the outputs. What they set is the mixer's own (MixerBridge::mix()), the one
// place every publication reads.
class ChassisControls : public QObject {
    Q_OBJECT
public:
    struct Fields {
        // The microphone is being armed.
        bool arming = false;
        bool operator==(const Fields&) const = default;
    };
    // False once the console is no longer shown.
    using Shown = std::function<bool()>;

    ChassisControls(MixerBridge& mixer, StatusLine& line, Shown shown, QObject* parent);

    const Fields& fields() const { return f_; }
    bool cueOn() const;
    // The microphone permission must still be granted, or was refused with no
    // microphone armed.
    bool needsMicPermission() const;

    void onMicGain(double gain);
    void onPlaylistGain(double gain);
    void onMasterGain(double gain);
    void onMicMute();
    void onPlaylistMute();
    void onMicCue();
    void onPlaylistCue();
    void onMono(bool on);
    // The chosen stream's "send the playlist to listeners", turned over.
    void onPlaylistToListeners();
    QCoro::Task<> selectMic(std::optional<QString> id);
    QCoro::Task<> enableMic();
    QCoro::Task<> onSelectOutput(std::optional<QString> id);
    QCoro::Task<> onReloadDevices();

    // The saved microphone, or the default one when none (or "none") is saved;
    // then the faders' gains reach the mixer.
    QCoro::Task<> armSavedOrDefaultMic();

signals:
    void changed();

private:
    template <class Change>
    void update(Change&& change) {
        if (applyFieldChange(f_, std::forward<Change>(change))) emit changed();
    }
    bool shown() const { return shown_(); }

    MixerBridge& mixer_;
    StatusLine& line_;
    Shown shown_;
    Fields f_;
};
