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

private:
    QTimer tick_;
    int angle_ = 0;
};
