/*
 * Runs the tour as a child widget laid over the console. It stacks four children in creation
 * order: Spotlight (dim layer with a hole), Barrier (swallows mouse input), Arrow, and the
 * TourCallout card. rebuild lays them out for index_: it looks up the step's control, watches that
 * control and its ancestors, measures the control's rectangle, then places the card and arrow. The
 * card's hooks call goTo or finish. goTo rebuilds, tells the console which workspace to show, then
 * defers a scroll and re-measure to the event loop. Resize, move, show and hide events on watched
 * widgets are merged into one queued rebuild.
 */
#include "app/panels/tour/studio_tour_overlay.h"

#include "app/panels/tour/studio_tour_callout.h"
#include "app/panels/tour/studio_tour_painters.h"
#include "app/panels/tour/studio_tour_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Where a control scrolled into view sits in its viewport.
constexpr double kScrollAnchor = 0.18;

}  // namespace

class StudioTutorialOverlay::Spotlight : public QWidget {
public:
    explicit Spotlight(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("studio-tour-spotlight"));
        // Never takes mouse input. The Barrier, created after it and so stacked above, decides
        // what clicks do.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setHole(const std::optional<QRectF>& hole) {
        // Repaints only when the painter reports that the hole changed.
        if (painter_.setHole(hole)) update();
    }
    const std::optional<QRectF>& hole() const { return painter_.hole(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_.paint(p, size());
    }

private:
    StudioTourSpotlightPainter painter_;
};

// Takes every click, press, wheel turn and double click meant for the console.
class StudioTutorialOverlay::Barrier : public QWidget {
public:
    explicit Barrier(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("studio-tour-barrier"));
    }

protected:
    // The Barrier covers the whole overlay, so accepting and consuming these events keeps them
    // from the console beneath. The card and arrow are siblings stacked above it, so they still
    // get their own clicks. Keyboard and other events go to default handling.
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

class StudioTutorialOverlay::Arrow : public QWidget {
public:
    explicit Arrow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("studio-tour-arrow"));
        // Click-through, like the spotlight, so the arrow never blocks the card or the barrier.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setSide(StudioTourPlacement side) {
        // Repaints only when the side actually changes.
        if (painter_.setSide(side)) update();
    }
    StudioTourPlacement side() const { return painter_.side(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_.paint(p, QRectF(rect()));
    }

private:
    TourArrowPainter painter_;
};

StudioTutorialOverlay::StudioTutorialOverlay(QWidget* console, AnchorLookup lookup,
                                             std::function<void(StudioWorkspace)> onWorkspace,
                                             std::function<void()> onFinish)
    : QWidget(console),
      lookup_(std::move(lookup)),
      onWorkspace_(std::move(onWorkspace)),
      onFinish_(std::move(onFinish)) {
    setObjectName(QStringLiteral("studio-tour"));
    // The overlay paints no background of its own; the Spotlight child draws all the dimming.
    setAttribute(Qt::WA_NoSystemBackground);
    // Creation order is stacking order: later siblings are drawn and hit-tested above earlier
    // ones.
    spotlight_ = new Spotlight(this);
    barrier_ = new Barrier(this);
    arrow_ = new Arrow(this);
    callout_ = new TourCallout(this);
    callout_->onSkip = [this] { finish(); };
    // goTo clamps, so Back on step 0 stays on step 0.
    callout_->onBack = [this] { goTo(index_ - 1); };
    // On the last step Next ends the tour instead of moving on.
    callout_->onNext = [this] {
        if (index_ == kStudioTourStepCount - 1) finish();
        else goTo(index_ + 1);
    };
    // The overlay takes the console's rect and filters its events, so a console resize queues a
    // rebuild. Without a console there is no parent to follow.
    if (console) {
        setGeometry(console->rect());
        console->installEventFilter(this);
    }
    raise();
    // Lays out step 0 at once. The workspace sync waits for the first paint.
    rebuild();
}

void StudioTutorialOverlay::goTo(int index) {
    // Out-of-range requests land on the ends: goTo(-1) shows step 0, and goTo(count) shows the
    // last step.
    index_ = std::clamp(index, 0, kStudioTourStepCount - 1);
    // The order matters. rebuild shows the new card text at once against the current widgets.
    // syncWorkspace may swap pages. remeasure then corrects the hole once the new page has laid
    // out.
    rebuild();
    syncWorkspace();
    remeasure();
}

void StudioTutorialOverlay::syncWorkspace() {
    // Calls a copy of the hook. It sends the workspace even when it has not changed, and does
    // nothing without a hook.
    if (auto callback = onWorkspace_) callback(studioTourSteps().at(index_).workspace);
}

void StudioTutorialOverlay::remeasure() {
    // A guarded pointer, so the deferred call does nothing if the overlay was destroyed first.
    QPointer<StudioTutorialOverlay> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible()) return;
        // The workspace switch may have built controls whose layout is still pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QWidget* control = self->target()) self->scrollIntoView(control);
        self->rebuild();
    });
}

QWidget* StudioTutorialOverlay::target() const {
    const StudioTourAnchor anchor = studioTourSteps().at(index_).anchor;
    // With no anchor or no lookup there is no control, which later means a centred card and no
    // arrow.
    if (anchor == StudioTourAnchor::none || !lookup_) return nullptr;
    return lookup_(anchor);
}

std::optional<QRectF> StudioTutorialOverlay::localHole() const {
    QWidget* control = target();
    if (!control || !control->isVisible() || control->width() <= 0 || control->height() <= 0)
        return std::nullopt;
    // Maps through global coordinates because the control may sit in any branch of the console's
    // widget tree. The result is relative to the overlay.
    const QPoint corner = mapFromGlobal(control->mapToGlobal(QPoint(0, 0)));
    return QRectF(corner, QSizeF(control->size()));
}

void StudioTutorialOverlay::scrollIntoView(QWidget* control) const {
    // Walks up from the control to the nearest scroll area whose content holds it. Only that
    // innermost area is scrolled; outer ones are left alone.
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control)) continue;
        // The control's position within the content is the scroll value that would put it at the
        // viewport's top-left.
        const QPoint at = control->mapTo(area->widget(), QPoint(0, 0));
        const QSize viewport = area->viewport()->size();
        QScrollBar* vertical = area->verticalScrollBar();
        QScrollBar* horizontal = area->horizontalScrollBar();
        // Example: a control at y = 900 in a 500-px viewport gives 900 - 90 = 810, so its top sits
        // 90 px (18%) down. The scroll bar clamps values past its range.
        vertical->setValue(at.y() - int(viewport.height() * kScrollAnchor));
        // The horizontal bar is moved only when the content actually overflows sideways.
        if (horizontal->maximum() > 0)
            horizontal->setValue(at.x() - int(viewport.width() * kScrollAnchor));
        return;
    }
}

void StudioTutorialOverlay::watch(QWidget* control) {
    // The hole follows its control when it, or anything holding it, moves.
    QList<QWidget*> chain;
    // The chain runs from the control up to, but not including, the console. A null control gives
    // an empty chain, which unwatches everything.
    for (QWidget* w = control; w && w != parentWidget(); w = w->parentWidget()) chain.append(w);
    // Compares element by element. A watched widget that has since been destroyed reads as null,
    // so the lists differ and the filters are reinstalled.
    const bool same = chain.size() == watched_.size() &&
                      std::equal(chain.begin(), chain.end(), watched_.begin(),
                                 [](QWidget* a, const QPointer<QWidget>& b) { return a == b; });
    if (same) return;
    // Removes filters from the old chain first, skipping widgets already destroyed.
    for (const QPointer<QWidget>& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    for (QWidget* w : chain) {
        w->installEventFilter(this);
        watched_.append(w);
    }
}

void StudioTutorialOverlay::rebuild() {
    // Clearing the flag makes any already-queued rebuild skip itself, and lets later events queue
    // a fresh one.
    rebuildQueued_ = false;
    // Re-fits to the console each time, in case the console was resized before the filter ran.
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    spotlight_->setGeometry(rect());
    barrier_->setGeometry(rect());
    callout_->showStep(index_);

    QWidget* control = target();
    // Watched before measuring, so a later move of any ancestor queues a rebuild that moves the
    // hole with it.
    watch(control);
    const std::optional<QRectF> hole = localHole();
    spotlight_->setHole(hole);
    const StudioTourPlacement placement = studioTourSteps().at(index_).placement;
    const QPointF offset = studioTourCardOffset(hole, placement, QSizeF(size()));
    callout_->move(offset.toPoint());
    // An arrow only makes sense when there is a hole to point at. Centred steps hide it.
    if (hole) {
        const StudioTourPlacement side = studioTourArrowSide(offset, *hole);
        arrow_->setSide(side);
        arrow_->setGeometry(studioTourArrowBox(offset, *hole, side).toRect());
        arrow_->show();
    } else {
        arrow_->hide();
    }
    // Keeps the card and its arrow above the barrier and the dim layer.
    callout_->raise();
    arrow_->raise();
}

// Merges bursts of resize, move, show and hide events from the whole chain into one rebuild on the
// next pass of the event loop.
void StudioTutorialOverlay::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    // Using the overlay as the timer's context object means Qt drops the call if the overlay is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (rebuildQueued_) rebuild();
    });
}

bool StudioTutorialOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        scheduleRebuild();
        break;
    default:
        break;
    }
    // Only observes: the base result is returned, so watched widgets still handle every event
    // themselves.
    return QWidget::eventFilter(watched, event);
}

void StudioTutorialOverlay::paintEvent(QPaintEvent*) {
    // The workspace sync is started by the first paint only; later paints draw nothing here.
    if (started_) return;
    started_ = true;
    QPointer<StudioTutorialOverlay> self(this);
    QTimer::singleShot(0, this, [self] {
        // Finished before its first frame settled: the console has moved on.
        if (!self || !self->isVisible()) return;
        // Runs once the first frame has been handled: it tells the console the current workspace,
        // then re-measures after that switch.
        self->syncWorkspace();
        self->remeasure();
    });
}

void StudioTutorialOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard starts on the card: it is all that answers while the tour is up.
    callout_->nextButton()->setFocus(Qt::OtherFocusReason);
}

void StudioTutorialOverlay::finish() {
    // Calls a copy of the hook, so the callable survives even if the call tears down its owner's
    // state.
    if (auto callback = onFinish_) callback();
}
