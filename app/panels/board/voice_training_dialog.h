#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class VoiceTrainingState;

// "Train my voice": the sentence to read, what became of the last take, the
// adaptation's progress, and Start, Skip, Cancel, Forget and Close. It draws
// the training state and hands the operator's clicks to it.
class VoiceTrainingDialog : public QDialog {
    Q_OBJECT
public:
    VoiceTrainingDialog(VoiceTrainingState& state, QWidget* parent);

    QLabel* sentence() const { return sentence_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

private:
    void refresh();

    VoiceTrainingState& state_;
    QLabel* counter_;
    QLabel* sentence_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* start_;
    QPushButton* skip_;
    QPushButton* cancel_;
    QPushButton* forget_;
    QPushButton* close_;
};
