#pragma once

#include <QWidget>

#include <chrono>
#include <optional>

class Pad;
class QLabel;
class QToolButton;

// The REC pad under the broadcast bar and what the recording is doing: where
// the stream's recordings go, the time recorded, why it stopped, or that
// the disk has too little room left; and the way to the recordings and their folder.
class RecordingLine : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool available = false;
        bool enabled = true;
        bool recording = false;
        bool paused = false;
        std::chrono::milliseconds position{0};
        QString folder;
        QString fileName;
        std::optional<QString> stopped;
        std::optional<QString> spaceWarning;
        bool operator==(const Inputs&) const = default;
    };
    explicit RecordingLine(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    Pad* recPad() const { return rec_; }
    QLabel* text() const { return text_; }
    QToolButton* folderButton() const { return folder_; }
    QToolButton* recordingsButton() const { return list_; }

    // A folder under the home folder as "~/…".
    static QString shortPlace(const QString& folder);

signals:
    // The operator asks for REC on or off.
    void recChosen(bool on);
    // The operator asks to see the recordings' folder.
    void openFolder();
    void showRecordings();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showText();
    Inputs inputs_;
    bool built_ = false;
    Pad* rec_;
    QLabel* text_;
    QToolButton* folder_;
    QToolButton* list_;
};
