#pragma once

#include <QSlider>
#include <QWidget>

class QPainter;

// The fader cap: a light grey cap with grip lines and a teal index bar.
namespace capfaderthumb {
inline constexpr int kAlong = 14;   // along the travel
inline constexpr int kAcross = 28;  // across it
// Paints the cap centred in `box` (kAcross wide, kAlong tall on screen).
void paint(QPainter& painter, const QRectF& box);
}  // namespace capfaderthumb

// A vertical slider on the fader law: the part below the cap lit in teal.
class FaderSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int kSteps = 1000;
    explicit FaderSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A strip's fader: a dB scale on the left, the slider on the right. Shows
// the gain it is given without reporting it back; reports every move of
// the operator's as a gain.
class DbFader : public QWidget {
    Q_OBJECT
public:
    explicit DbFader(const QString& accessibleName, QWidget* parent = nullptr);
    void setGain(double gain);
    FaderSlider* slider() const { return slider_; }

signals:
    void gainChanged(double gain);

private:
    FaderSlider* slider_;
};
