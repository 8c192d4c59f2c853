#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// A meter that repaints only from the shared meter tick.
class AnimatedMeter : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // Asks the shared tick for frames until step() answers false.
    void wake();
    // Moves the shown value on by `ms`; repaints itself when it changed.
    // False once it shows its target.
    virtual bool step(double ms) = 0;

    friend class MeterClock;
};

// One timer for every meter: runs only while some meter is still moving.
class MeterClock : public QObject {
    Q_OBJECT
public:
    static MeterClock& shared();
    void add(AnimatedMeter* meter);
    int ticks() const { return ticks_; }
    // Some meter is still moving.
    bool running() const { return timer_.isActive(); }

private:
    MeterClock();
    void tick();

    QTimer timer_;
    QElapsedTimer since_;
    QList<QPointer<AnimatedMeter>> active_;
    int ticks_ = 0;
};
