#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <optional>

class QComboBox;

// The scripture panel's live transcript while listening: what the recognizer
// heard last (italic and dimmed while it may still change), and which input
// it listens to. Its height never changes, so nothing below it moves as
// words come and go.
class ScriptureTranscript : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBodyLines = 3;

    struct Heard {
        QString words;
        bool final = false;
        // The recognizer is running.
        bool active = false;
        bool operator==(const Heard&) const = default;
    };
    struct Input {
        QString id;
        QString label;
        bool operator==(const Input&) const = default;
    };

    explicit ScriptureTranscript(QWidget* parent = nullptr);

    void setHeard(const Heard& heard);
    const Heard& heard() const { return heard_; }
    // The inputs to pick from, and the choice (none: SOURCE's microphone).
    void setInputs(const QList<Input>& inputs, const std::optional<QString>& chosen);
    QComboBox* inputPicker() const { return picker_; }

    // The caption and body as drawn.
    QString caption() const;
    QString body() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void inputChosen(std::optional<QString> id);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Heard heard_;
    QComboBox* picker_;
    // What the picker lists, so that it is rebuilt (and an open list closed)
    // only when that changes.
    std::optional<QList<Input>> inputs_;
    std::optional<QString> chosen_;
};
