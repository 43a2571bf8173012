#include "app/theme/card_background.hpp"

#include "app/theme/palette.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ov::app {
namespace {

// The card's outline, drawn over the content.
class CardOutline final : public QWidget {
public:
    explicit CardOutline(QWidget* card) : QWidget(card) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline lies inside the edge: its path is inset by half its width.
        const qreal inset = CardBackground::kOutlineWidth / 2;
        const qreal radius = CardBackground::kCornerRadius - inset;
        painter.setPen(QPen(withOpacity(primaryColor(palette()), CardBackground::kOutlineOpacity),
                            CardBackground::kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
};

}  // namespace

CardBackground::CardBackground(QWidget* content, qreal padding, QWidget* parent)
    : QWidget(parent), content_(content), outline_(new CardOutline(this)) {
    auto* layout = new QHBoxLayout(this);
    const int margin = qRound(padding);
    layout->setContentsMargins(margin, margin, margin, margin);
    // Content that can grow takes the whole width; content that cannot sits
    // at the leading edge with the rest of the width after it.
    layout->addWidget(content, 1, Qt::AlignVCenter);
    layout->addStretch(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    outline_->raise();
}

void CardBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(fill, controlBackground(palette()));
}

void CardBackground::resizeEvent(QResizeEvent* event) {
    outline_->setGeometry(rect());
    outline_->raise();
    QWidget::resizeEvent(event);
}

}  // namespace ov::app
