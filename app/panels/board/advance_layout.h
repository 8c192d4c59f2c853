#pragma once

#include <QRect>
#include <QSize>

// Where the live board and the gallery go in the advance workspace.
struct AdvanceArrangement {
    enum class Kind { SideBySide, GalleryOnly, Stacked };
    Kind kind;
    QRect board;  // empty without a board
    QRect gallery;
    bool operator==(const AdvanceArrangement&) const = default;
};

inline constexpr int kAdvanceGap = 16;
inline constexpr int kSideBySideWidth = 1080;

// Wide enough: the board takes 5 parts of the width and the gallery 6, side
// by side. Narrower: the board above, the gallery below it at the larger of
// 280 and 45 % of the height. Without a board the gallery has it all.
AdvanceArrangement arrangeAdvance(QSize available, bool hasBoard);
