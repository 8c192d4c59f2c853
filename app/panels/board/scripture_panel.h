/*
 * Declares the scripture card, a QFrame that draws a ScripturePanelState and hands it the
 * operator's input; the accessors expose the child widgets the constructor creates with the panel
 * as their parent.
 */
#pragma once

#include <QFrame>

class LiveBox;
class QLabel;
class QPushButton;
class RowList;
class ScriptureEntry;
class ScripturePanelState;
class ScriptureTranscript;

// The scripture panel of the live board: draws its state and hands the
// operator's typing, keys and clicks to it.
class ScripturePanel : public QFrame {
    Q_OBJECT
public:
    explicit ScripturePanel(ScripturePanelState& state, QWidget* parent = nullptr);

    ScripturePanelState& state() const { return state_; }
    ScriptureEntry* entry() const { return entry_; }
    RowList* suggestionList() const { return suggestions_; }
    LiveBox* liveBox() const { return live_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* listenToggle() const { return listen_; }
    QPushButton* trainButton() const { return train_; }
    ScriptureTranscript* transcript() const { return transcript_; }
    QFrame* confirmBar() const { return confirm_; }

private:
    void refresh();
    void copyEntry();
    void refreshListening();
    void bringOfferIntoView();
    void openVoiceTraining();

    // Held by reference, not owned: the state must outlive the panel, whose signal connections and
    // button handlers call into it.
    ScripturePanelState& state_;
    ScriptureEntry* entry_;
    RowList* suggestions_;
    QPushButton* prev_;
    QPushButton* next_;
    QPushButton* display_;
    QPushButton* clear_;
    QPushButton* listen_;
    QPushButton* train_;
    ScriptureTranscript* transcript_;
    LiveBox* live_;
    QFrame* confirm_;
    QLabel* confirmText_;
    QLabel* status_;
};
