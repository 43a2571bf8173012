/*
 * Keeps the latest picture and converts it only when a paint event needs it, so a frame replaced
 * before the next paint costs no conversion. Showing or clearing a frame marks the converted image
 * stale and asks for a repaint; painting then fits the picture into the widget and blackens the
 * rest.
 */
#include "kit/display/raster_frame_view.hpp"

#include <QPainter>
#include <QRegion>

#include "kit/display/letterbox.hpp"

namespace ov::kit {

RasterFrameView::RasterFrameView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must cover every pixel itself.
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
    const QRect target = frame_ ? letterbox({frame_.width(), frame_.height()}, rect()) : QRect();
    const QImage* image = frame_ ? &convertedFrame(target.size()) : nullptr;
    if (image == nullptr || image->isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Black only around the picture: filling under it too would cost a whole picture's writing again.
    for (const QRect& bar : QRegion(rect()).subtracted(target)) painter.fillRect(bar, Qt::black);
    painter.drawImage(target.topLeft(), *image);
}

const QImage& RasterFrameView::convertedFrame(QSize shownSize) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(shownSize) * ratio).toSize();
    const QImage& image = converter_.image();
    // The ratio counts too: the same pixels at another ratio would be drawn at another size.
    if (converted_ && image.size() == pixels && image.devicePixelRatio() == ratio) return image;
    converted_ = true;
    return converter_.convert(frame_, pixels, ratio);
}

}  // namespace ov::kit
