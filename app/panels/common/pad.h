#pragma once

#include "app/panels/common/state_toggle.h"

#include <QVariantAnimation>

// A strip's toggle pad ("CUE", "M", "MONO", "STEREO"): tinted in its colour when on.
class Pad : public StateToggle {
    Q_OBJECT
public:
    Pad(const QString& label, const QColor& color, QWidget* parent = nullptr);
    // Shows the state it is given; the click only reports the operator's wish.
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    bool on_ = false;
    double mix_ = 0;  // 0 off .. 1 on, animated
    QVariantAnimation fade_;
};
