/*
 * Declares the Live workspace's desk frame. Widget state arrives all at once as an Inputs snapshot
 * through setInputs, and meter values arrive separately through setLevels and setLoudness. The
 * frame owns pointers to its header meter, its three strips and their footers, and exposes them
 * through accessors. Its signals carry the operator's actions: one gain, mute or cue signal per
 * strip, plus the source, permission, device-reload, mono and output choices.
 */
#pragma once

#include "app/models/mixer_records.h"

#include <QFrame>
#include <QList>
#include <optional>

class LevelMeter;
class LoudnessReadout;
class MasterFooter;
class MicSourceFooter;
class PlaylistFooter;
class QPushButton;
class Strip;

// The mixing desk of the Live workspace: "Console" with the microphone's
// segmented meter, then the Mic, Playlist and Master strips. It keeps no
// state: it shows its inputs and reports the operator's actions.
class ConsoleChassis : public QFrame {
    Q_OBJECT
public:
    // One snapshot of everything the strips and footers display. The defaulted operator== compares
    // every field, so two snapshots are equal only when all of them match.
    struct Inputs {
        double micGain = 1, playlistGain = 1, masterGain = 1;
        bool micMuted = false, playlistMuted = false, micCued = false, playlistCued = false;
        // Mirrors MicSourceFooter::Inputs; an empty selectedInputId, or one equal to
        // sourcemenu::kNone, counts as no selection.
        QList<AudioInputDevice> inputs;
        std::optional<QString> selectedInputId;
        bool micArmed = false;
        bool busy = false;
        // Same type as PlaylistFooter::setTrackCount takes; 0 shows as "Empty".
        qsizetype trackCount = 0;
        bool mono = false;
        // Mirrors MasterFooter::Inputs; the outputs list and selection feed the headphones
        // dropdown.
        QList<AudioInputDevice> outputs;
        std::optional<QString> selectedOutputId;
        bool needsMicPermission = false;
        bool playlistToListeners = false;
        bool operator==(const Inputs&) const = default;
    };

    explicit ConsoleChassis(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    // The fast path: only the meters hear these.
    void setLevels(double mic, double playlist, double master);
    void setLoudness(std::optional<double> momentaryLufs, std::optional<double> shortTermLufs);

    Strip* micStrip() const { return mic_; }
    Strip* playlistStrip() const { return playlist_; }
    Strip* masterStrip() const { return master_; }
    LevelMeter* headerMeter() const { return headerMeter_; }
    QPushButton* allowMicButton() const { return allowMic_; }
    MicSourceFooter* micFooter() const { return micFooter_; }
    PlaylistFooter* queueFooter() const { return queueFooter_; }
    MasterFooter* masterFooter() const { return masterFooter_; }
    LoudnessReadout* loudness() const { return loudness_; }

signals:
    void micGain(double gain);
    void playlistGain(double gain);
    void masterGain(double gain);
    void micMute();
    void playlistMute();
    void micCue();
    void playlistCue();
    void playlistToListenersClicked();
    void selectMic(const QString& id);
    void enableMic();
    void reloadDevices();
    void monoChosen(bool on);
    void selectOutput(const QString& id);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void applyLevels();
    void alignFooters();

    Inputs inputs_;
    // Meter values kept outside Inputs, so comparing two Inputs snapshots never depends on levels.
    double micLevel_ = 0, playlistLevel_ = 0, masterLevel_ = 0;
    LevelMeter* headerMeter_;
    QPushButton* allowMic_;
    MicSourceFooter* micFooter_;
    PlaylistFooter* queueFooter_;
    MasterFooter* masterFooter_;
    LoudnessReadout* loudness_;
    Strip* mic_;
    Strip* playlist_;
    Strip* master_;
};
