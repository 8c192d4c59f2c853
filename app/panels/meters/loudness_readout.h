#pragma once

#include "app/panels/meters/meter_clock.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <array>
#include <optional>

// Beside the Master meter: the loudness of what listeners hear, momentary
// (400 ms) and short-term (3 s), in LUFS. One opaque widget draws the
// captions and both figures, so a new figure repaints its own small box with
// the meters' next frame; screen readers get the figures from its name.
class LoudnessReadout : public AnimatedMeter {
    Q_OBJECT
public:
    explicit LoudnessReadout(QWidget* parent = nullptr);
    // Called with every level report; only a changed figure is redrawn.
    void setLoudness(std::optional<double> momentary, std::optional<double> shortTerm);

    // The figures as last given, as they read on screen.
    QString momentaryText() const { return figures_[kMomentary].text; }
    QString shortTermText() const { return figures_[kShortTerm].text; }
    // What a screen reader says: both figures with their meaning.
    QString spokenFigures() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "−23.0" to one decimal, with a true minus sign; "—" while too quiet to
    // measure, and below the meter's floor.
    static QString figure(std::optional<double> lufs);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool step(double ms) override;

private:
    enum { kMomentary, kShortTerm };
    struct Figure {
        QString text;
        QString shown;
    };
    // Where a caption or figure stands, by its row from the top.
    QRect rowBox(int row) const;
    QPixmap figurePixmap(const QString& text, QSize size) const;

    QFont captionFont_;
    QFont figureFont_;
    int captionHeight_;
    int figureHeight_;
    int width_ = 0;
    std::array<Figure, 2> figures_;
    mutable QHash<QString, QPixmap> figurePixmaps_;
    mutable QSize figureSize_;
    mutable qreal figureRatio_ = 0;
};
