#pragma once

#include "app/panels/meters/meter_clock.h"

#include <QPixmap>
#include <utility>
#include <vector>

class QPainter;

// A strip's vertical meter: a bar rising from the bottom to the level it is
// given, with no ballistics of its own.
class VerticalVu : public AnimatedMeter {
    Q_OBJECT
public:
    explicit VerticalVu(QWidget* parent = nullptr);
    void setLevel(double level);
    double shownLevel() const { return shown_; }
    QSize sizeHint() const override { return {14, 160}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool step(double ms) override;

private:
    double target_ = 0;
    double shown_ = 0;
    // The strip's colour outside the rounded corners, clear inside: laid
    // over the bar, it rounds the meter for less than a clip would cost.
    QPixmap corners_;
};

// The chassis header's segmented meter: 28 segments whose heights and
// colours move over 60 ms to each new level.
class LevelMeter : public AnimatedMeter {
    Q_OBJECT
public:
    static constexpr int kSegments = 28;
    static constexpr int kHeight = 18;

    explicit LevelMeter(QWidget* parent = nullptr);
    void setLevels(double level, double peak);
    // The number of segments drawn lit once the animation has settled.
    int litSegments() const;
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool step(double ms) override;

private:
    struct Shown {
        double height;
        QColor color;
        bool glow;
        bool operator==(const Shown&) const = default;
    };
    // Where segment i is drawn at `height`, with room for its glow.
    QRectF segmentBox(int i, double height) const;
    // Segment i itself at `height`.
    QRectF segmentRect(int i, double height) const;
    static void drawSegment(QPainter& p, const QRectF& seg, const Shown& s);
    // Segment i as it is shown: drawn once for each look (at rest, lit, lit
    // as the peak, and the steps of a move between them), blitted after.
    const QPixmap& look(int i);

    double level_ = 0;
    double peak_ = 0;
    std::vector<Shown> shown_;
    std::vector<Shown> from_;  // where the current move started
    std::vector<Shown> goal_;
    double moved_ = 0;  // ms into the current move
    std::vector<std::vector<std::pair<Shown, QPixmap>>> looks_;  // by segment
    int looksWidth_ = -1;
    qreal looksRatio_ = 0;
};
