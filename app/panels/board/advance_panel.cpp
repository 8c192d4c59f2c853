#include "app/panels/board/advance_panel.h"

#include "app/panels/board/advance_layout.h"
#include "app/panels/board/church_live_board.h"
#include "app/panels/common/panel_style.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

AdvancePanel::AdvancePanel(const Inputs& inputs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("advancePanel"));
    if (inputs.church && !inputs.streamUuid.isEmpty() && inputs.api) {
        boardScroll_ = new QScrollArea(this);
        boardScroll_->setObjectName(QStringLiteral("liveBoardScroll"));
        boardScroll_->setWidgetResizable(true);
        boardScroll_->setFrameShape(QFrame::NoFrame);
        boardScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        boardScroll_->setStyleSheet(
            QStringLiteral(
                "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
            PanelStyle::scrollBarRules());
        board_ = new ChurchLiveBoard(*inputs.api, inputs.streamUuid, inputs.mixer, nullptr,
                                     PanelClock::system(), inputs.ndi, inputs.recognizer);
        boardScroll_->setWidget(board_);
    }
    gallery_ = new QWidget(this);
    gallery_->setObjectName(QStringLiteral("advanceGalleryArea"));
    auto* slot = new QVBoxLayout(gallery_);
    slot->setContentsMargins(0, 0, 0, 0);
}

void AdvancePanel::setGallerySection(QWidget* section) {
    delete gallerySection_;
    gallerySection_ = section;
    if (section) gallery_->layout()->addWidget(section);
}

void AdvancePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void AdvancePanel::arrange() {
    const AdvanceArrangement at = arrangeAdvance(size(), board_ != nullptr);
    if (boardScroll_) boardScroll_->setGeometry(at.board);
    gallery_->setGeometry(at.gallery);
}
