#include "kit/display/raster_frame_view.hpp"

#include <QPainter>
#include <QRegion>

#include "kit/display/letterbox.hpp"

namespace ov::kit {

RasterFrameView::RasterFrameView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RasterFrameView::showFrame(const PixelBuffer& image) {
    frame_ = image;
    converted_ = false;
    update();
}

void RasterFrameView::clearFrame() {
    frame_ = {};
    converted_ = false;
    update();
}

void RasterFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage* image = frame_ ? &convertedFrame() : nullptr;
    if (image == nullptr || image->isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = letterbox({frame_.width(), frame_.height()}, rect());
    // Black only around the picture: filling under it too would cost a whole picture's writing again.
    for (const QRect& bar : QRegion(rect()).subtracted(target)) painter.fillRect(bar, Qt::black);
    painter.drawImage(target.topLeft(), *image);
}

const QImage& RasterFrameView::convertedFrame() {
    const qreal ratio = devicePixelRatioF();
    const QRect target = letterbox({frame_.width(), frame_.height()}, rect());
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    const QImage& image = converter_.image();
    if (converted_ && image.size() == pixels && image.devicePixelRatio() == ratio) return image;
    converted_ = true;
    return converter_.convert(frame_, pixels, ratio);
}

}  // namespace ov::kit
