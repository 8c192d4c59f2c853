#pragma once

#include <QList>
#include <QListWidget>
#include <QString>

// A short list of text rows the panels draw themselves: a suggestion (its
// reference in bold above a preview) or a slide (its number beside its text).
// One row may be highlighted; the list never takes the keyboard focus.
class RowList : public QListWidget {
    Q_OBJECT
public:
    enum class Shape { Stacked, Numbered };
    struct Row {
        QString lead;
        QString body;
        int bodyLines = 2;
        bool operator==(const Row&) const = default;
    };

    // Fixed: always `maxHeight` high, saying `placeholder` while empty.
    // Otherwise as high as its rows, up to `maxHeight`, then it scrolls.
    RowList(Shape shape, int maxHeight, bool fixed, const QString& name, QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return rows_; }
    void setHighlighted(int row);
    int highlighted() const { return highlighted_; }
    void setPlaceholder(const QString& text) { placeholder_ = text; }
    void setClickable(bool clickable);

    int rowHeight(int row, int width) const;

signals:
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    Shape shape_;
    int maxHeight_;
    bool fixed_;
    QList<Row> rows_;
    int highlighted_ = -1;
    QString placeholder_;
};
