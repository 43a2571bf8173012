#include "kit/display/raster_frame_view.hpp"

#include <QPainter>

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
    painter.fillRect(rect(), Qt::black);
    if (!frame_) return;
    const qreal ratio = devicePixelRatioF();
    const QRect target = letterbox({frame_.width(), frame_.height()}, rect());
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    const QImage* image = &converter_.image();
    if (!converted_ || image->size() != pixels || image->devicePixelRatio() != ratio) {
        image = &converter_.convert(frame_, pixels, ratio);
        converted_ = true;
    }
    if (image->isNull()) return;
    painter.drawImage(target.topLeft(), *image);
}

}  // namespace ov::kit
