/*
 * Maps the service's board text to a mode and keeps the one mode the panels share. apply emits
 * changed only when the mode differs, the mark calls and show always emit it, and show also emits
 * shown with the item.
 */
#include "app/services/live_board_sync.h"

std::optional<LiveBoardMode> liveBoardModeFrom(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    if (*text == QLatin1String("scripture")) return LiveBoardMode::Scripture;
    if (*text == QLatin1String("song")) return LiveBoardMode::Song;
    if (*text == QLatin1String("ndi")) return LiveBoardMode::Ndi;
    return std::nullopt;
}

void LiveBoardSync::apply(std::optional<LiveBoardMode> mode) {
    if (mode != mode_) set(mode);
}

void LiveBoardSync::set(std::optional<LiveBoardMode> mode) {
    mode_ = mode;
    emit changed();
}

void LiveBoardSync::show(const LiveBoardItem& item) {
    set(item.mode);
    emit shown(item);
}
