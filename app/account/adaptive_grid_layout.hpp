#pragma once

#include <QLayout>
#include <QList>

namespace ov::app {

// A grid whose number of columns follows its width: as many columns as fit,
// each at least `minimumColumnWidth` wide with `spacing` between them, never
// fewer than one; the columns share the width equally and every item takes
// its column's width. Items fill the rows in order from the leading edge;
// each row is as tall as its tallest item, with `spacing` between rows.
class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // How many columns `width` holds.
    static int columnCount(int width, int minimumColumnWidth, int spacing);
    int columnCount(int width) const { return columnCount(width, minimumColumnWidth_, spacing_); }

    // Puts the widget at `index` (0 first), adding it when it is not in the layout.
    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (or only measures); the height used.
    int arrange(const QRect& rect, bool apply) const;

    int minimumColumnWidth_;
    int spacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace ov::app
