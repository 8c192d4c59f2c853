#include "app/panels/board/advance_layout.h"

#include <algorithm>
#include <cmath>

AdvanceArrangement arrangeAdvance(QSize available, bool hasBoard) {
    const int width = available.width();
    const int height = available.height();
    if (!hasBoard) return {AdvanceArrangement::Kind::GalleryOnly, {}, QRect(0, 0, width, height)};
    if (width >= kSideBySideWidth) {
        const int boardWidth = (width - kAdvanceGap) * 5 / 11;
        const int galleryLeft = boardWidth + kAdvanceGap;
        return {AdvanceArrangement::Kind::SideBySide, QRect(0, 0, boardWidth, height),
                QRect(galleryLeft, 0, width - galleryLeft, height)};
    }
    const int galleryHeight = std::max(280, int(std::lround(height * 0.45)));
    const int boardHeight = std::max(0, height - kAdvanceGap - galleryHeight);
    return {AdvanceArrangement::Kind::Stacked, QRect(0, 0, width, boardHeight),
            QRect(0, boardHeight + kAdvanceGap, width, galleryHeight)};
}
