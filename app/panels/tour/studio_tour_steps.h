#pragma once

#include "app/console/studio_workspace.h"

#include <QString>

#include <array>

class TourKey;
struct StudioTourTargets;

// The controls the tour points at, in the order of their tour anchor keys.
enum class StudioTourAnchor {
    none,
    liveAdvance,
    broadcast,
    mic,
    playlist,
    master,
    library,
    scripture,
    songs,
    gallery,
    tourButton,
    recording,
};

// Where the callout prefers to sit relative to its control.
enum class StudioTourPlacement { center, below, above, left, right };

// The small picture in the callout's header.
enum class StudioTourIcon {
    wavingHand,
    tiles,
    broadcast,
    microphone,
    musicQueue,
    sliders,
    library,
    book,
    lyrics,
    photos,
    check,
    record,
};

struct StudioTourStep {
    QString title;
    QString body;
    StudioTourIcon icon;
    StudioWorkspace workspace;
    StudioTourAnchor anchor;
    StudioTourPlacement placement;
};

inline constexpr int kStudioTourStepCount = 12;

// The twelve steps, in order.
const std::array<StudioTourStep, kStudioTourStepCount>& studioTourSteps();

// The console's key of that name; null for none.
TourKey* studioTourKey(StudioTourTargets& targets, StudioTourAnchor anchor);
