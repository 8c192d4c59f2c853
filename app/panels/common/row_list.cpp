/*
 * A QListWidget whose items carry only accessibility text, while RowDelegate paints each row from
 * RowList's own rows_ by index. Row height comes from RowList::rowHeight, used both by the
 * delegate's sizeHint and by fitHeight, so the measured and painted layouts agree. Unless fixed,
 * fitHeight sizes the list to its content up to maxHeight. It reruns on new rows and on width
 * changes. Stacked rows put a bold lead above the body. Numbered rows put the lead in a 30 px
 * column beside it.
 */
#include "app/panels/common/row_list.h"

#include "app/panels/common/text_fit.h"
#include "app/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// List spacing surrounds every item, so each row adds 6 px to the total height.
constexpr int kSpacing = 3;  // around each row: 6 between two
constexpr int kPad = 10;
constexpr int kNumberColumn = 30;

QFont leadFont() {
    return StudioTheme::typeface(15, QFont::Bold);
}
QFont bodyFont(RowList::Shape shape) {
    return shape == RowList::Shape::Stacked ? StudioTheme::typeface(14) : StudioTheme::typeface(15);
}

int bodyWidth(RowList::Shape shape, int width) {
    // For example, at width 300 the body gets 280 px when Stacked and 250 px when Numbered.
    return width - 2 * kPad - (shape == RowList::Shape::Numbered ? kNumberColumn : 0);
}

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(RowList& list, RowList::Shape shape)
        : QStyledItemDelegate(&list), list_(list), shape_(shape) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The item width is the viewport minus the spacing on both sides, the same width fitHeight
        // measures with.
        const int width = list_.viewport()->width() - 2 * kSpacing;
        return {width, list_.rowHeight(index.row(), width)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const RowList::Row& row = list_.rows().at(index.row());
        // The highlight comes from the list's index, not from selection, which is turned off.
        const bool lit = index.row() == list_.highlighted();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(option.rect).adjusted(0.7, 0.7, -0.7, -0.7), 10, 10);
        QColor fill = lit ? StudioTheme::accent : StudioTheme::fieldFill;
        // A highlighted row gets the accent at 22 % plus an outline; other rows get an opaque
        // field fill.
        fill.setAlphaF(lit ? 0.22 : 1.0);
        p->fillPath(shape, fill);
        if (lit) {
            p->setPen(QPen(StudioTheme::accent, 1.4));
            p->drawPath(shape);
        }

        const QRect inner = option.rect.adjusted(kPad, kPad, -kPad, -kPad);
        const QFont lead = leadFont();
        const QFont body = bodyFont(shape_);
        const int bodyLine = QFontMetrics(body).lineSpacing();
        int x = inner.left();
        int y = inner.top();
        p->setFont(lead);
        p->setPen(lit ? StudioTheme::accentLight : StudioTheme::text);
        // Stacked rows elide the lead to one line, then draw the body in muted colour 2 px lower.
        // Numbered rows draw the lead in the number column at the body's line height and shift x
        // past that column.
        if (shape_ == RowList::Shape::Stacked) {
            const int leadLine = QFontMetrics(lead).lineSpacing();
            p->drawText(QRect(x, y, inner.width(), leadLine), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(lead).elidedText(row.lead, Qt::ElideRight, inner.width()));
            y += leadLine + 2;
            p->setPen(StudioTheme::muted);
        } else {
            p->setPen(lit ? StudioTheme::accentLight : StudioTheme::muted);
            p->drawText(QRect(x, y, kNumberColumn, bodyLine), Qt::AlignLeft | Qt::AlignVCenter,
                        row.lead);
            x += kNumberColumn;
            p->setPen(StudioTheme::text);
        }
        p->setFont(body);
        // The width is taken from the item rect through bodyWidth, as in rowHeight, so wrapping
        // matches the height measured.
        const int width = bodyWidth(shape_, option.rect.width());
        for (const QString& line : fitLines(row.body, body, width, row.bodyLines)) {
            p->drawText(QRect(x, y, width, bodyLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += bodyLine;
        }
        p->restore();
    }

private:
    RowList& list_;
    RowList::Shape shape_;
};

}  // namespace

RowList::RowList(Shape shape, int maxHeight, bool fixed, const QString& name, QWidget* parent)
    : QListWidget(parent), shape_(shape), maxHeight_(maxHeight), fixed_(fixed) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    // With no selection and no focus, only setHighlighted marks a row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSpacing(kSpacing);
    // Adjust re-lays out items on resize, so the width-dependent row heights are asked for again.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new RowDelegate(*this, shape));
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit rowClicked(row(item)); });
    // A fixed list gets its height once here; fitHeight then returns early.
    if (fixed_) setFixedHeight(maxHeight_);
    fitHeight();
}

void RowList::setRows(const QList<Row>& rows) {
    // Equal rows skip rebuilding the items.
    if (rows == rows_) return;
    rows_ = rows;
    clear();
    for (const Row& r : rows_) {
        // Each item is appended in the order of rows_, which the delegate relies on when it looks
        // rows up by index.
        auto* item = new QListWidgetItem(r.lead, this);
        item->setData(Qt::AccessibleTextRole, r.lead);
        item->setData(Qt::AccessibleDescriptionRole, r.body);
    }
    fitHeight();
}

void RowList::setHighlighted(int row) {
    if (row == highlighted_) return;
    highlighted_ = row;
    // An out-of-range row such as -1 clears the highlight without scrolling.
    if (row >= 0 && row < count()) scrollToItem(item(row));
    viewport()->update();
}

void RowList::setClickable(bool clickable) {
    // A disabled list takes no mouse input, so rowClicked is not emitted.
    setEnabled(clickable);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int RowList::rowHeight(int row, int width) const {
    const Row& r = rows_.at(row);
    const QFont body = bodyFont(shape_);
    // At least one body line is counted. For a Numbered row this keeps room for its number even
    // with an empty body.
    const int lines =
        std::max<int>(1, fitLines(r.body, body, bodyWidth(shape_, width), r.bodyLines).size());
    const int bodyHeight = lines * QFontMetrics(body).lineSpacing();
    if (shape_ == Shape::Numbered) return 2 * kPad + bodyHeight;
    const int leadHeight = QFontMetrics(leadFont()).lineSpacing();
    // For example, a Stacked row with a lead spacing of 20 and two body lines at 18 is 20 + 20 + 2
    // + 36 = 78.
    return 2 * kPad + leadHeight + (r.body.isEmpty() ? 0 : 2 + bodyHeight);
}

void RowList::fitHeight() {
    if (fixed_) return;
    // For example, three rows of 78 sum to 3 × (78 + 6) = 252, which is then capped at maxHeight.
    const int width = viewport()->width() - 2 * kSpacing;
    int height = 0;
    for (int i = 0; i < rows_.size(); ++i) height += rowHeight(i, width) + 2 * kSpacing;
    setFixedHeight(std::min(height, maxHeight_));
}

void RowList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // Only width changes re-fit, since row heights depend on width. The height set by fitHeight
    // itself therefore does not trigger another fit.
    if (event->oldSize().width() != event->size().width()) fitHeight();
}

void RowList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // The placeholder shows only while there are no items and a placeholder text has been set.
    if (count() > 0 || placeholder_.isEmpty()) return;
    QPainter p(viewport());
    p.setFont(StudioTheme::typeface(14));
    QColor faint = StudioTheme::muted;
    faint.setAlphaF(0.7);
    p.setPen(faint);
    p.drawText(viewport()->rect().adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignTop,
               placeholder_);
}
