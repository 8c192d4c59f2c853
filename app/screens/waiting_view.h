#pragma once

#include <QTimer>
#include <QWidget>

// A plain screen with a centred circular waiting indicator.
class WaitingView : public QWidget {
    Q_OBJECT
public:
    explicit WaitingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    // The indicator turns only while it can be seen: a hidden one would wake
    // the UI thread sixty times a second for nothing.
    void showEvent(QShowEvent*) override { tick_.start(); }
    void hideEvent(QHideEvent*) override { tick_.stop(); }

private:
    QTimer tick_;
    int angle_ = 0;
};
