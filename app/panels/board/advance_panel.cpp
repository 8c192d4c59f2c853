/*
 * Hosts the advance workspace in an outer scroll area whose content widget holds an optional
 * board, inside its own vertical scroll area, and a gallery slot. The board is made only when the
 * inputs name a church, a stream and an API client. On every resize, arrange asks arrangeAdvance
 * for rectangles and places the parts, while sizeHint reports the unbounded arrangement height.
 */
#include "app/panels/board/advance_panel.h"

#include "app/panels/board/advance_layout.h"
#include "app/panels/board/church_live_board.h"
#include "app/panels/common/panel_style.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

AdvancePanel::AdvancePanel(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advancePanel"));
    page_ = new QScrollArea(this);
    page_->setObjectName(QStringLiteral("advancePage"));
    page_->setFrameShape(QFrame::NoFrame);
    page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
        PanelStyle::scrollBarRules());
    content_ = new QWidget;
    page_->setWidget(content_);
    if (inputs.church && !inputs.streamUuid.isEmpty() && inputs.api) {
        boardScroll_ = new QScrollArea(content_);
        boardScroll_->setObjectName(QStringLiteral("liveBoardScroll"));
        boardScroll_->setWidgetResizable(true);
        boardScroll_->setFrameShape(QFrame::NoFrame);
        boardScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        boardScroll_->setStyleSheet(
            QStringLiteral(
                "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
            PanelStyle::scrollBarRules());
        // Created without a parent; setWidget then gives the scroll area ownership of the board.
        board_ = new ChurchLiveBoard(*inputs.api, inputs.streamUuid, inputs.mixer, nullptr,
                                     PanelClock::system(), inputs.ndi, inputs.speech);
        boardScroll_->setWidget(board_);
    }
    gallery_ = new QWidget(content_);
    gallery_->setObjectName(QStringLiteral("advanceGalleryArea"));
    auto* slot = new QVBoxLayout(gallery_);
    slot->setContentsMargins(0, 0, 0, 0);
}

void AdvancePanel::setGallerySection(QWidget* section) {
    // Deleting the previous section first keeps the slot at a single occupant; the QPointer is
    // null if that section was already deleted elsewhere.
    delete gallerySection_;
    gallerySection_ = section;
    if (section) gallery_->layout()->addWidget(section);
}

void AdvancePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

int AdvancePanel::boardHeight() const {
    return board_ ? board_->sizeHint().height() : 0;
}

QSize AdvancePanel::sizeHint() const {
    // Before the first layout the width is 0, so the plain widget hint supplies one.
    const int width = this->width() > 0 ? this->width() : QWidget::sizeHint().width();
    return {width, arrangeAdvance(width, std::nullopt, board_ != nullptr, boardHeight()).height};
}

void AdvancePanel::arrange() {
    page_->setGeometry(rect());
    AdvanceArrangement at = arrangeAdvance(width(), height(), board_ != nullptr, boardHeight());
    // A second pass at the narrower width leaves room for the vertical scroll bar that the taller
    // content brings.
    if (at.height > height()) {
        // Taller than the window: the page scrolls, beside its scroll bar.
        const int narrower = width() - page_->verticalScrollBar()->sizeHint().width();
        at = arrangeAdvance(narrower, height(), board_ != nullptr, boardHeight());
    }
    // The content spans the used width and the full arrangement height; when that is taller than
    // the page, the page scrolls.
    content_->resize(at.gallery.right() + 1, at.height);
    if (boardScroll_) boardScroll_->setGeometry(at.board);
    gallery_->setGeometry(at.gallery);
}
