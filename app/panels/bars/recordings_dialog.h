#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTreeWidget;
class RecordingsState;

// The recordings view: every past recording with its date, stream, event,
// length and size; the selected one's chapters to jump to; playing it on the
// headphones with a position slider; its folder, an MP3 export with progress
// and Cancel, and deleting after a question. Draws its state on every change
// and hands the operator's actions back to it.
class RecordingsDialog : public QDialog {
    Q_OBJECT
public:
    RecordingsDialog(RecordingsState& state, QWidget* parent);

    QTreeWidget* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draw();
    RecordingsState& state_;
    QTreeWidget* list_;
    QListWidget* chapters_;
    QPushButton* play_;
    QSlider* position_;
    QLabel* time_;
    QPushButton* folder_;
    QPushButton* export_;
    QPushButton* cancel_;
    QPushButton* delete_;
    QPushButton* close_;
    QProgressBar* progress_;
    QLabel* status_;
};
