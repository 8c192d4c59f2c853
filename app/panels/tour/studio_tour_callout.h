#pragma once

#include "app/panels/tour/studio_tour_steps.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The tour's card: icon, title and counter, the body, progress dots, and
// "Skip tour", "Back" and "Next" (or "Done" on the last step).
class TourCallout : public QFrame {
    Q_OBJECT
public:
    explicit TourCallout(QWidget* parent = nullptr);

    void showStep(int index);
    QPushButton* nextButton() const { return next_; }
    std::function<void()> onSkip;
    std::function<void()> onBack;
    std::function<void()> onNext;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class IconTile;
    class ProgressDots;

    IconTile* icon_;
    QLabel* title_;
    QLabel* counter_;
    QLabel* body_;
    ProgressDots* dots_;
    QPushButton* back_;
    QPushButton* next_;
};
