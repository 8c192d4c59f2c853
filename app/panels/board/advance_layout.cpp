/*
 * Works out where the board and gallery go from the width, an optional height and whether there is
 * a board, choosing side by side, stacked, or gallery alone; it keeps no state between calls.
 */
#include "app/panels/board/advance_layout.h"

#include <algorithm>
#include <cmath>

AdvanceArrangement arrangeAdvance(int width, std::optional<int> height, bool hasBoard,
                                  int boardHeight) {
    using Kind = AdvanceArrangement::Kind;
    if (!hasBoard) {
        const int h = height.value_or(kUnboundedGalleryHeight);
        return {Kind::GalleryOnly, {}, QRect(0, 0, width, h), h};
    }
    if (width >= kSideBySideWidth) {
        const int h = height.value_or(std::max(boardHeight, kUnboundedGalleryHeight));
        // At 1200 wide: (1200 - 16) × 5 / 11 = 538 for the board, the gallery from 554 with 646
        // left.
        const int boardWidth = (width - kAdvanceGap) * 5 / 11;
        const int galleryLeft = boardWidth + kAdvanceGap;
        return {Kind::SideBySide, QRect(0, 0, boardWidth, h),
                QRect(galleryLeft, 0, width - galleryLeft, h), h};
    }
    int board = boardHeight;
    int gallery = kUnboundedGalleryHeight;
    if (height) {
        // At a height of 800 the gallery takes max(280, 360) = 360 and the board 800 - 16 - 360 =
        // 424; the minimums can push the total past the height, which makes the page scroll.
        gallery = std::max(kMinGalleryHeight, int(std::lround(*height * 0.45)));
        board = std::max(kMinBoardHeight, *height - kAdvanceGap - gallery);
    }
    const int galleryTop = board + kAdvanceGap;
    return {Kind::Stacked, QRect(0, 0, width, board), QRect(0, galleryTop, width, gallery),
            galleryTop + gallery};
}
