#pragma once

#include <QWidget>

namespace ov::app {

// Wears its content as a card: an inner margin of `padding` on every side,
// the full width its container offers with the content at the leading edge,
// the content's own height, a rounded fill in the control background behind
// it and a hairline outline over it, inside the edge. No shadow, no clipping, no hover.
class CardBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kOutlineWidth = 1;
    static constexpr qreal kOutlineOpacity = 0.07;

    CardBackground(QWidget* content, qreal padding, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* outline_;
};

}  // namespace ov::app
