#pragma once

#include <QImage>
#include <QWidget>

#include "kit/display/frame_view.hpp"
#include "kit/display/rgb_converter.hpp"

namespace ov::kit {

// Draws the picture with QPainter after converting it to RGB at the size it
// is shown at: for platforms without OpenGL, such as Qt's offscreen platform
// in tests. A picture is converted once per size, into the one image the
// converter keeps.
class RasterFrameView final : public QWidget, public FrameView {
public:
    explicit RasterFrameView(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void showFrame(const PixelBuffer& image) override;
    void clearFrame() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // frame_ in pixels for `shownSize` (device-independent), converted when not done yet.
    const QImage& convertedFrame(QSize shownSize);

    PixelBuffer frame_;
    bool converted_ = false;  // whether the converter's image holds frame_
    RgbConverter converter_;
};

}  // namespace ov::kit
