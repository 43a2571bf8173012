/*
 * Supplies an icon engine that paints a symbol and then a number over it whenever the icon is
 * drawn, instead of storing finished pixmaps. Both pixmap methods end in paint(), so direct
 * painting and pixmaps look the same at any size or scale.
 */
#include "app/session_tools/display_number_icon.hpp"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {
namespace {

// The number's own size and lift, in points, whatever the icon's size.
constexpr qreal kNumberSize = 8;
constexpr qreal kLift = 1.5;

class DisplayNumberEngine final : public QIconEngine {
public:
    explicit DisplayNumberEngine(int number) : number_(number), display_(symbol(u"display")) {}

    // The symbol goes first so that the number lies on top. The pen colour is read from the
    // application palette at each paint, with the disabled group for a disabled icon; save and
    // restore keep font and pen from leaking into the caller's painter.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        display_.paint(painter, rect, Qt::AlignCenter, mode, state);
        painter->save();
        painter->setFont(systemFont(kNumberSize, QFont::Bold));
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        painter->setPen(QGuiApplication::palette().color(group, QPalette::WindowText));
        const QRectF area = QRectF(rect).translated(0, -kLift);
        painter->drawText(area, Qt::AlignCenter, QString::number(number_));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels, `scale` device pixels to a point.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The image has device pixels but the painter works in points: 32 by 32 pixels at scale 2
        // give a 16 by 16 rectangle. The number, whose size is fixed in points, thus keeps its
        // proportion to the symbol.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QIconEngine* clone() const override { return new DisplayNumberEngine(number_); }
    QString key() const override { return QStringLiteral("ov.display-number"); }

private:
    int number_;
    QIcon display_;
};

}  // namespace

QIcon displayNumberIcon(int number) {
    // QIcon takes ownership of the engine.
    return QIcon(new DisplayNumberEngine(number));
}

}  // namespace ov::app
