/*
 * Declares the footer widgets that sit below the strips. MicSourceFooter and MasterFooter each
 * take an Inputs snapshot through setInputs and keep the last one, so a repeated snapshot can be
 * skipped. Their signals carry the operator's choices, and their accessors expose the inner
 * widgets.
 */
#pragma once

#include "app/models/mixer_records.h"
#include "app/panels/chassis/source_menu.h"
#include "app/panels/common/dropdown.h"

#include <QList>
#include <QWidget>
#include <optional>

class Pad;
class QLabel;
class QMenu;
class QPushButton;

// A small caption above one control, as every strip's footer has.
class SourceFooter : public QWidget {
    Q_OBJECT
public:
    SourceFooter(const QString& caption, QWidget* control, QWidget* parent = nullptr);
};

// The Mic strip's SOURCE menu.
class MicSourceFooter : public QWidget {
    Q_OBJECT
public:
    // The defaulted operator== compares the whole device list, so a change to any device's entry
    // makes the snapshot unequal.
    struct Inputs {
        std::optional<QString> selectedId;
        QList<AudioInputDevice> inputs;
        bool needsMicPermission = false;
        bool busy = false;
        bool operator==(const Inputs&) const = default;
    };
    explicit MicSourceFooter(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    QPushButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

signals:
    void selectMic(const QString& id);
    void reloadDevices();
    void enableMic();

private:
    void rebuildMenu();
    // The last snapshot shown.
    Inputs inputs_;
    // The last menu built. It is empty only before the first setInputs, and setInputs compares
    // against it to decide whether to rebuild.
    QList<sourcemenu::Entry> entries_;
    QPushButton* button_;
    // Created as an AccentMenu, so items can be drawn in teal.
    QMenu* menu_;
};

// The Playlist strip's pad that sends it to listeners, and its count of
// queued tracks.
class PlaylistFooter : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistFooter(QWidget* parent = nullptr);
    void setTrackCount(qsizetype count);
    void setToListeners(bool on);
    QLabel* text() const { return text_; }
    Pad* toListenersPad() const { return toListeners_; }

signals:
    void toListenersClicked();

private:
    Pad* toListeners_;
    QLabel* text_;
};

// The Master strip's MONO/STEREO choice and HEADPHONES output.
class MasterFooter : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool mono = false;
        QList<AudioInputDevice> outputs;
        std::optional<QString> selectedOutputId;
        bool micArmed = false;
        bool operator==(const Inputs&) const = default;
    };
    explicit MasterFooter(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    QComboBox* outputs() const { return outputs_; }
    Pad* monoPad() const { return mono_; }
    Pad* stereoPad() const { return stereo_; }

signals:
    void monoChosen(bool on);
    void selectOutput(const QString& id);

private:
    Inputs inputs_;
    // Stays false until the first setInputs, so default inputs are not mistaken for inputs already
    // shown.
    bool built_ = false;
    Pad* mono_;
    Pad* stereo_;
    // Filled with each output's label, with its device id as item data.
    Dropdown* outputs_;
};
