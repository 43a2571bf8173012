/*
 * Draws a rounded outline as an overlay child of a card and keeps it fitted through an event
 * filter on that card. The filter just observes: it follows resizes and raises the overlay again
 * when the card gains a child or is shown, while the events go on to the card. Two helpers build a
 * warning card with such a border and switch banners on and off.
 */
#include "app/account/card_border.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/brand.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/palette.hpp"

namespace ov::app {

CardBorder::CardBorder(QWidget* card, const QColor& colour) : QWidget(card), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(card->rect());
    card->installEventFilter(this);
    raise();
}

void CardBorder::setColor(const QColor& colour) {
    if (colour_ == colour) return;
    colour_ = colour;
    update();
}

bool CardBorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show) raise();
    }
    return QWidget::eventFilter(watched, event);
}

void CardBorder::paintEvent(QPaintEvent*) {
    if (colour_.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the edge: the stroke's middle lies half its width in.
    const qreal inset = CardBackground::kOutlineWidth / 2;
    // The radius shrinks by the inset as well, so the stroke's outer edge keeps the card's corner
    // radius: at a width of 1 the path lies 0.5 in, with a radius 0.5 smaller.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                           CardBackground::kCornerRadius - inset, CardBackground::kCornerRadius - inset);
    painter.setPen(QPen(colour_, CardBackground::kOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

QWidget* warningCard(QWidget* content, QWidget* parent) {
    auto* card = new CardBackground(content, 20, parent);
    // The border belongs to the card as its child and needs no pointer here.
    new CardBorder(card, withOpacity(Brand::signal(), 0.5));
    return card;
}

void setBannerShown(QWidget* banner, bool shown) {
    if (!shown) {
        banner->hide();
    } else if (banner->parentWidget()) {
        banner->show();
    }
}

}  // namespace ov::app
