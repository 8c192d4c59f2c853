#pragma once

#include "app/console/studio_workspace.h"
#include "app/panels/tour/studio_tour_steps.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class TourCallout;

// The studio tour over the whole console: the window dimmed around a
// spotlight on the current step's control, a barrier that swallows every
// click, and the callout with its arrow. Built as a child of the console
// screen, whose size it follows.
class StudioTutorialOverlay : public QWidget {
    Q_OBJECT
public:
    // The control that carries an anchor's key, or nullptr when none does.
    using AnchorLookup = std::function<QWidget*(StudioTourAnchor)>;

    StudioTutorialOverlay(QWidget* console, AnchorLookup lookup,
                          std::function<void(StudioWorkspace)> onWorkspace,
                          std::function<void()> onFinish);

    int index() const { return index_; }
    // Shows step `index` (clamped to the steps), switching the workspace and
    // measuring its control again.
    void goTo(int index);
    // Hands the current step's workspace to the console, even when unchanged.
    void syncWorkspace();
    // After the next frame: scrolls the control into view and measures again.
    void remeasure();
    // The current control's rectangle in the overlay's coordinates; none for
    // no anchor, a key attached to nothing, or a control not shown or empty.
    std::optional<QRectF> localHole() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Spotlight;
    class Barrier;
    class Arrow;

    QWidget* target() const;
    void scrollIntoView(QWidget* control) const;
    void watch(QWidget* control);
    void rebuild();
    void scheduleRebuild();
    void finish();

    AnchorLookup lookup_;
    std::function<void(StudioWorkspace)> onWorkspace_;
    std::function<void()> onFinish_;
    int index_ = 0;
    bool started_ = false;
    bool rebuildQueued_ = false;
    Spotlight* spotlight_;
    Barrier* barrier_;
    TourCallout* callout_;
    Arrow* arrow_;
    QList<QPointer<QWidget>> watched_;
};
