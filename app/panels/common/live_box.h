#pragma once

#include <QFrame>
#include <QString>

// What the listen page shows of one panel's kind: "LIVE: …" above the text,
// or a quiet line while nothing of that kind is live. Its height never
// changes, so the panels below it stay where the operator's pointer expects.
class LiveBox : public QFrame {
    Q_OBJECT
public:
    LiveBox(int bodyLines, const QString& name, QWidget* parent = nullptr);

    void showLive(const QString& caption, const QString& body);
    void showIdle(const QString& text);

    bool live() const { return live_; }
    const QString& caption() const { return caption_; }
    const QString& body() const { return body_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int bodyLines_;
    bool live_ = false;
    QString caption_;
    QString body_;
};
