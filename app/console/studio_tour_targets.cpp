/*
 * Attaching remembers the control and, when not null, stamps its tourAnchor property.
 */
#include "app/console/studio_tour_targets.h"

#include <QVariant>

void TourKey::attach(QObject* control) {
    control_ = control;
    if (control) control->setProperty("tourAnchor", label_);
}
