#include "app/home/layout_focus_order.hpp"

#include <QLayout>
#include <QList>
#include <QSet>
#include <QWidget>

namespace ov::app {
namespace {

// Collects the widgets that take the focus by Tab in layout order.
class FocusWalk {
public:
    QList<QWidget*> visit(QWidget* root) {
        widget(root);
        return order_;
    }

private:
    void widget(QWidget* widget) {
        if (seen_.contains(widget)) return;
        seen_.insert(widget);
        if (widget->focusPolicy() & Qt::TabFocus) order_.append(widget);
        if (QLayout* own = widget->layout()) layout(own);
        // Children that no layout places (a scroll area's content) follow in
        // the order they were made; windows of their own (dialogs) keep theirs.
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow()) this->widget(child);
        }
    }

    void layout(QLayout* layout) {
        for (int index = 0; index < layout->count(); ++index) {
            QLayoutItem* item = layout->itemAt(index);
            if (QWidget* placed = item->widget()) {
                widget(placed);
            } else if (QLayout* inner = item->layout()) {
                this->layout(inner);
            }
        }
    }

    QList<QWidget*> order_;
    QSet<QWidget*> seen_;
};

}  // namespace

void orderFocusByLayout(QWidget* root) {
    const QList<QWidget*> order = FocusWalk().visit(root);
    for (qsizetype index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

}  // namespace ov::app
