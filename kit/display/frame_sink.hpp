#pragma once

#include <QSize>
#include <QWidget>
#include <mutex>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

class FrameView;

// Shows the remote screen: the newest picture given to it, fitted to the
// widget on black, as soon as the GUI thread can paint it. Pictures are not
// queued: one that arrives before the previous one was painted replaces it.
// Draws with OpenGL (planes uploaded as they are, converted by a shader)
// where a graphics processor runs it, else with QPainter over a libswscale
// conversion: OpenGL rendered in software (Mesa's llvmpipe, as on a machine
// without a GPU) takes many times longer for a full HD picture.
//
// enqueue() and flush() may be called from any thread (the receiver calls
// enqueue from its decoding thread); videoSize() too. Everything else is the
// GUI thread's.
class FrameSink : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)

public:
    // automatic: OpenGL when openGlSupport() is hardware, else raster.
    enum class Renderer { automatic, openGl, raster };
    enum class OpenGlSupport { none, software, hardware };

    explicit FrameSink(QWidget* parent = nullptr, Renderer renderer = Renderer::automatic);
    ~FrameSink() override;

    // Whether an OpenGL context can be made and used on this platform (never
    // on Qt's offscreen and minimal platforms, whose widgets cannot show
    // OpenGL), and whether it is rendered in software. Needs the QApplication.
    static OpenGlSupport openGlSupport();
    bool usesOpenGl() const { return usesOpenGl_; }

    // Pixel size of the last picture enqueued; (0, 0) before the first. A
    // flush does not change it.
    QSize videoSize() const;

    // Shows `image` (BGRA, NV12 or I420) as soon as possible. An empty buffer is ignored.
    void enqueue(const PixelBuffer& image);
    // Drops a picture not yet shown and removes the one shown: black until the next.
    void flush();

signals:
    // On the GUI thread, when the picture shown first has a new size.
    void videoSizeChanged(QSize size);

private:
    // With mutex_ held: makes sure one present() is on its way to the GUI thread.
    void schedulePresentLocked();
    void present();

    const bool usesOpenGl_;
    FrameView* view_;           // a child widget
    QSize reportedSize_{0, 0};  // GUI thread: the size videoSizeChanged last gave

    mutable std::mutex mutex_;  // guards the fields below
    PixelBuffer newest_;
    bool flushRequested_ = false;
    bool presentScheduled_ = false;
    QSize videoSize_{0, 0};
};

}  // namespace ov::kit
