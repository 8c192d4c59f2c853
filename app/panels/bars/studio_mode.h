#pragma once

#include "app/console/studio_workspace.h"
#include "app/panels/common/icons.h"
#include "app/panels/common/state_toggle.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

// One workspace card: an icon, a title above a subtitle.
class StudioModeCard : public StateToggle {
    Q_OBJECT
public:
    struct Look {
        QString title;
        QString subtitle;
        icons::Name icon;
        QColor accent;
        bool outlined;  // selected drawn as an outline, not a fill
    };
    StudioModeCard(Look look, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    // 214 wide when the bar has room; narrower windows get down to 168.
    QSize sizeHint() const override { return {214, 58}; }
    QSize minimumSizeHint() const override { return {168, 58}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
    double mix_ = 0;  // 0 at rest .. 1 selected, animated
    QVariantAnimation fade_;
};

// The two workspace cards of the top bar, side by side.
class StudioModeSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit StudioModeSwitcher(QWidget* parent = nullptr);
    void setWorkspace(StudioWorkspace workspace);
    StudioModeCard* liveCard() const { return live_; }
    StudioModeCard* advanceCard() const { return advance_; }

signals:
    void workspaceChosen(StudioWorkspace workspace);

private:
    StudioModeCard* live_;
    StudioModeCard* advance_;
};
