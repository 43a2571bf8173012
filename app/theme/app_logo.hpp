#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace ov::app {

// The application's mark, drawn from shapes at any size: a tile in the accent
// colour holding a white screen outline on a white stand, with a dot in the
// signal colour at the upper right. Takes exactly size × size.
class AppLogo : public QWidget {
    Q_OBJECT

public:
    explicit AppLogo(qreal size, QWidget* parent = nullptr);

    qreal logoSize() const { return size_; }

    // Draws the mark filling `square`.
    static void paint(QPainter& painter, const QRectF& square);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
};

}  // namespace ov::app
