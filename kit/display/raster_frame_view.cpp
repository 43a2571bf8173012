#include "kit/display/raster_frame_view.hpp"

#include <QPainter>

#include "kit/display/letterbox.hpp"

namespace ov::kit {

RasterFrameView::RasterFrameView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RasterFrameView::showFrame(const PixelBuffer& image) {
    frame_ = image;
    converted_ = {};
    update();
}

void RasterFrameView::clearFrame() {
    frame_ = {};
    converted_ = {};
    update();
}

void RasterFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame_) return;
    const qreal ratio = devicePixelRatioF();
    const QRect target = letterbox({frame_.width(), frame_.height()}, rect());
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (converted_.size() != pixels) converted_ = converter_.convert(frame_, pixels);
    if (converted_.isNull()) return;
    converted_.setDevicePixelRatio(ratio);
    painter.drawImage(target.topLeft(), converted_);
}

}  // namespace ov::kit
