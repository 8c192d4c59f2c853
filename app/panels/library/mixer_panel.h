/*
 * Declares the queued-track card and the library panel that holds a strip of them. Both hand out
 * their child widgets through getters and report user actions only through signals, a track id for
 * cards and the asset for Queue. MixerPanel connects each card's four signals to its own signals
 * of the same names. Inputs holds everything the panel shows and compares member by member, which
 * lets setInputs skip updates that change nothing.
 */
#pragma once

#include "app/models/media.h"
#include "app/models/mixer_records.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

// One queued track: title, state, play/pause, restart and remove.
class TrackRow : public QFrame {
    Q_OBJECT
public:
    explicit TrackRow(QWidget* parent = nullptr);
    void setTrack(const MixerTrack& track);
    // Empty until the first setTrack.
    const QString& trackId() const { return id_; }

    QLabel* stateText() const { return state_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* restartButton() const { return restart_; }
    QToolButton* removeButton() const { return remove_; }

signals:
    void play(const QString& id);
    void pause(const QString& id);
    void restart(const QString& id);
    void remove(const QString& id);

private:
    QString id_;
    // Set only by setTrack, and true only for a ready, playing track; the play button reads it to
    // choose between play and pause.
    bool playing_ = false;
    QLabel* title_;
    QLabel* state_;
    QToolButton* play_;
    QToolButton* restart_;
    QToolButton* remove_;
};

// The library column: header with refresh and upload, the queued tracks, and
// the stream's library with a "Queue" button each.
class MixerPanel : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        QList<LibraryAsset> library;
        QList<MixerTrack> tracks;
        bool busy = false;
        // Defaulted, so it compares library, tracks and busy in turn.
        bool operator==(const Inputs&) const = default;
    };
    explicit MixerPanel(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    QLabel* queuedCount() const { return count_; }
    QToolButton* refreshButton() const { return refresh_; }
    QPushButton* uploadButton() const { return upload_; }
    // Cards persist across setInputs and are added or deleted only when the track count changes.
    QList<TrackRow*> trackRows() const { return rows_; }
    QLabel* emptyHint() const { return hint_; }
    // Every library rebuild replaces these buttons, so pointers from an earlier call don't outlive
    // the next change to library or busy.
    QList<QPushButton*> queueButtons() const { return queueButtons_; }

signals:
    void refreshLibrary();
    void upload();
    void queueAsset(const LibraryAsset& asset);
    void play(const QString& id);
    void pause(const QString& id);
    void restart(const QString& id);
    void remove(const QString& id);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showTracks(const QList<MixerTrack>& tracks);
    void showLibrary(const QList<LibraryAsset>& library);

    Inputs inputs_;
    bool built_ = false;
    QLabel* count_;
    QToolButton* refresh_;
    QPushButton* upload_;
    QScrollArea* trackScroll_;
    QWidget* trackStrip_;
    QHBoxLayout* trackLayout_;
    // Kept in track order, matching the order in trackLayout_.
    QList<TrackRow*> rows_;
    QLabel* hint_;
    QScrollArea* libraryScroll_;
    QVBoxLayout* libraryLayout_;
    // Cleared and refilled with each showLibrary, in library order.
    QList<QPushButton*> queueButtons_;
};
