#pragma once

#include "app/console/ndi_panel_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QImage>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The still in a 16:9 box with rounded corners, or a dark 96 px box with a line.
class NdiPreview : public QWidget {
    Q_OBJECT
public:
    explicit NdiPreview(QWidget* parent = nullptr);
    void showImage(QImage image);
    void showPlaceholder(const QString& text);
    bool showsImage() const { return !image_.isNull(); }
    const QString& placeholder() const { return placeholder_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString placeholder_;
};

// An on/off switch with its label; keyboard and accessibility from the base.
class NdiSwitch : public QAbstractButton {
    Q_OBJECT
public:
    NdiSwitch(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One source: its name, and "LIVE" or "Connect" at the end.
class NdiSourceRow : public QAbstractButton {
    Q_OBJECT
public:
    NdiSourceRow(const QString& name, bool current, bool live, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool current_;
    bool live_;
};

// The live board's NDI panel: pick a source, preview it, send its stills to
// the listen page. Draws NdiPanelState and hands it the operator's actions.
class NdiPanel : public QFrame {
    Q_OBJECT
public:
    explicit NdiPanel(NdiPanelState& state, QWidget* parent = nullptr);

    NdiPanelState& state() const { return state_; }

private:
    void refresh();
    void rebuildRows();
    void schedulePreview();
    void decodePreview();

    NdiPanelState& state_;
    NdiPreview* preview_;
    QPushButton* refresh_;
    QPushButton* disconnect_;
    QPushButton* clear_;
    NdiSwitch* showOnListen_;
    QVBoxLayout* rows_;
    QLabel* status_;
    QLabel* installHint_;
    QPushButton* toolsLink_;
    QTimer* previewTimer_;
    // What the rows were built from, so an unchanged list is not rebuilt.
    QStringList rowKey_;
};
