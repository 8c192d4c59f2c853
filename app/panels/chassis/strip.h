#pragma once

#include <QFrame>

class DbFader;
class Pad;
class QHBoxLayout;
class QLabel;
class VerticalVu;

// One channel strip: label and pads on top, fader and meter, then a footer.
class Strip : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QString label;
        bool showCue = false;
        bool showMute = false;
        bool highlighted = false;
    };
    Strip(Options options, QWidget* footer, QWidget* parent = nullptr);

    void setGain(double gain);
    void setMuted(bool muted);
    void setCued(bool cued);
    void setLevel(double level);
    // A narrow readout to the right of the meter.
    void addBesideMeter(QWidget* readout);
    // Strips side by side share one footer height, so their faders line up;
    // a shorter footer keeps to the bottom.
    int footerHint() const;
    void setFooterHeight(int height);

    DbFader* fader() const { return fader_; }
    VerticalVu* meter() const { return meter_; }
    Pad* cuePad() const { return cue_; }
    Pad* mutePad() const { return mute_; }

signals:
    void gainChanged(double gain);
    void muteClicked();
    void cueClicked();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
    DbFader* fader_;
    VerticalVu* meter_;
    QHBoxLayout* body_;
    QWidget* footer_;
    QWidget* footerSlot_;
    Pad* cue_ = nullptr;
    Pad* mute_ = nullptr;
};
