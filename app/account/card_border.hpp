#pragma once

#include <QColor>
#include <QWidget>

namespace ov::app {

// A rounded outline over a whole card, inside its edge, 1 wide with the
// card's corner radius: the warning banners' border and the device card's
// hover and editing border. It keeps its card's size, stays above the
// card's content and lets every click through. Transparent draws nothing.
class CardBorder : public QWidget {
    Q_OBJECT

public:
    CardBorder(QWidget* card, const QColor& colour);

    void setColor(const QColor& colour);
    QColor color() const { return colour_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// `content` worn as a warning card: the card look with padding 20 and a
// border in the signal colour at half opacity.
QWidget* warningCard(QWidget* content, QWidget* parent);

// Shows or hides a banner that decides for itself whether it shows. A
// banner without a parent yet is only hidden, never opened as a window of
// its own: it is shown once placed (call again on a change of parent).
void setBannerShown(QWidget* banner, bool shown);

}  // namespace ov::app
