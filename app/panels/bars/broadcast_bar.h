/*
 * Declares the broadcast bar widget. State arrives only as an Inputs value through setInputs,
 * operator actions leave as the four signals, and the getters expose the child widgets.
 */
#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

// Go live / Resume, Pause, End, and the listen link.
class BroadcastBar : public QWidget {
    Q_OBJECT
public:
    // The defaulted == is what lets setInputs drop repeated states.
    struct Inputs {
        std::optional<QString> listenUrl;
        bool busy = false;
        bool onAir = false;
        bool resumePending = false;
        bool goLiveAllowed = false;
        bool operator==(const Inputs&) const = default;
    };
    explicit BroadcastBar(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    QPushButton* mainButton() const { return main_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* endButton() const { return end_; }
    QLabel* link() const { return link_; }
    QToolButton* copyButton() const { return copy_; }

signals:
    void goLive();
    void pause();
    void end();
    void share();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showLink();
    Inputs inputs_;
    // False until the first setInputs, which then draws everything whatever inputs_ holds.
    bool built_ = false;
    QPushButton* main_;
    QPushButton* pause_;
    QPushButton* end_;
    QLabel* link_;
    QToolButton* copy_;
};
