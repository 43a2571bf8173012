/*
 * Lays items out row by row in equal columns whose number follows the width. One routine,
 * arrange(), both measures and places, so the height from heightForWidth() is the height
 * setGeometry() uses at the same width. The order in items_ is the order on screen. The layout
 * owns its items but not the widgets in them.
 */
#include "app/account/adaptive_grid_layout.hpp"

#include <QWidget>

#include <algorithm>

namespace ov::app {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {
    // arrange() uses the whole rectangle and does not subtract margins, so they must stay 0.
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    qDeleteAll(items_);
}

int AdaptiveGridLayout::columnCount(int width, int minimumColumnWidth, int spacing) {
    // n columns need n * minimum + (n - 1) * spacing, so one spacing is added to the width before
    // dividing. With 260 and 14, a width of 534 gives 548 / 274 = 2 and 533 gives 1.
    return std::max(1, (width + spacing) / (minimumColumnWidth + spacing));
}

void AdaptiveGridLayout::insertWidget(int index, QWidget* widget) {
    const int current = indexOf(widget);
    if (current == index) return;
    QLayoutItem* item = current >= 0 ? items_.takeAt(current) : nullptr;
    if (!item) {
        addChildWidget(widget);
        item = new QWidgetItem(widget);
    }
    // The index is the final position, counted after the item was taken out: moving A to 2 in A,
    // B, C gives B, C, A.
    items_.insert(std::clamp(index, 0, int(items_.size())), item);
    invalidate();
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const {
    return QSize(minimumColumnWidth_, heightForWidth(minimumColumnWidth_));
}

QSize AdaptiveGridLayout::sizeHint() const {
    const int width = 2 * minimumColumnWidth_ + spacing_;
    return QSize(width, heightForWidth(width));
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    const int columns = columnCount(rect.width());
    // At 701 wide, two columns with spacing 14 get 687 / 2 = 343 each; the odd pixel stays free at
    // the right.
    const int columnWidth = std::max(0, (rect.width() - (columns - 1) * spacing_) / columns);
    int y = rect.y();
    for (qsizetype rowStart = 0; rowStart < items_.size(); rowStart += columns) {
        const qsizetype rowEnd = std::min(items_.size(), rowStart + columns);
        int rowHeight = 0;
        for (qsizetype i = rowStart; i < rowEnd; ++i) {
            const QLayoutItem* item = items_[i];
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                                      : item->sizeHint().height());
        }
        if (apply) {
            for (qsizetype i = rowStart; i < rowEnd; ++i) {
                const int x = rect.x() + int(i - rowStart) * (columnWidth + spacing_);
                items_[i]->setGeometry(QRect(x, y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + spacing_;
    }
    // Takes off the spacing after the last row: rows of 80 and 100 with spacing 14 end at 208 and
    // give 194.
    return items_.isEmpty() ? 0 : y - spacing_ - rect.y();
}

}  // namespace ov::app
