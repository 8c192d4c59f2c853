#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

// Beside the Master meter: the loudness of what listeners hear, momentary
// (400 ms) and short-term (3 s), in LUFS.
class LoudnessReadout : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessReadout(QWidget* parent = nullptr);
    // Called with every level report; only a changed figure is redrawn.
    void setLoudness(std::optional<double> momentary, std::optional<double> shortTerm);

    QLabel* momentary() const { return momentary_; }
    QLabel* shortTerm() const { return shortTerm_; }

    // "−23.0" to one decimal, with a true minus sign; "—" while too quiet to
    // measure, and below the meter's floor.
    static QString figure(std::optional<double> lufs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* momentary_;
    QLabel* shortTerm_;
};
