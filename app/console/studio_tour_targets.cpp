#include "app/console/studio_tour_targets.h"

#include <QVariant>

void TourKey::attach(QObject* control) {
    control_ = control;
    if (control) control->setProperty("tourAnchor", label_);
}

namespace StudioTourTargets {
// clang-format off
TourKey& liveAdvance() { static TourKey k{QStringLiteral("tour-liveAdvance")}; return k; }
TourKey& broadcast() { static TourKey k{QStringLiteral("tour-broadcast")}; return k; }
TourKey& mic() { static TourKey k{QStringLiteral("tour-mic")}; return k; }
TourKey& playlist() { static TourKey k{QStringLiteral("tour-playlist")}; return k; }
TourKey& master() { static TourKey k{QStringLiteral("tour-master")}; return k; }
TourKey& library() { static TourKey k{QStringLiteral("tour-library")}; return k; }
TourKey& scripture() { static TourKey k{QStringLiteral("tour-scripture")}; return k; }
TourKey& songs() { static TourKey k{QStringLiteral("tour-songs")}; return k; }
TourKey& gallery() { static TourKey k{QStringLiteral("tour-gallery")}; return k; }
TourKey& tourButton() { static TourKey k{QStringLiteral("tour-button")}; return k; }
// clang-format on
}  // namespace StudioTourTargets
