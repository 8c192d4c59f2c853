#pragma once

#include <QRect>

#include <optional>

// Where the live board and the gallery go in the advance workspace.
struct AdvanceArrangement {
    enum class Kind { SideBySide, GalleryOnly, Stacked };
    Kind kind;
    QRect board;  // empty without a board
    QRect gallery;
    // The height of everything; more than the height there is, and the
    // workspace scrolls.
    int height = 0;
    bool operator==(const AdvanceArrangement&) const = default;
};

inline constexpr int kAdvanceGap = 16;
inline constexpr int kSideBySideWidth = 1080;
// The board keeps at least this much, so that its first panel stays usable
// in a short window; below it the workspace scrolls instead.
inline constexpr int kMinBoardHeight = 200;
inline constexpr int kMinGalleryHeight = 280;
// The gallery's height where the workspace grows with its content.
inline constexpr int kUnboundedGalleryHeight = 320;

// Wide enough: the board takes 5 parts of the width and the gallery 6, side
// by side. Narrower: the board above, the gallery below it at the larger of
// 280 and 45 % of the height. Without a board the gallery has it all. A
// height of none is unbounded: the board takes `boardHeight`, what its panels
// need, and the gallery 320.
AdvanceArrangement arrangeAdvance(int width, std::optional<int> height, bool hasBoard,
                                  int boardHeight = 0);
