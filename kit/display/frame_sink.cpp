/*
 * Carries pictures from any thread to a view on the GUI thread through one slot guarded by mutex_.
 * enqueue() and flush() change the slot and post a present() unless one is already pending;
 * present() empties the slot, then hands the outcome to the OpenGL or raster view chosen at
 * construction.
 */
#include "kit/display/frame_sink.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVBoxLayout>
#include <utility>

#include "kit/display/gl_frame_view.hpp"
#include "kit/display/raster_frame_view.hpp"
#include "kit/queue/sanitizer_hand_off.hpp"

namespace ov::kit {

namespace {

bool chooseOpenGl(FrameSink::Renderer renderer) {
    switch (renderer) {
        case FrameSink::Renderer::openGl:
            return true;
        case FrameSink::Renderer::raster:
            return false;
        case FrameSink::Renderer::automatic:
            break;
    }
    return FrameSink::openGlSupport() == FrameSink::OpenGlSupport::hardware;
}

// Mesa's software renderers name themselves so.
bool isSoftwareRenderer(const QByteArray& renderer) {
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer") ||
           name.contains("swrast");
}

FrameView* makeView(bool openGl, QWidget* parent) {
    if (openGl) return new GlFrameView(parent);
    return new RasterFrameView(parent);
}

}  // namespace

// usesOpenGl_ is declared before view_, so it is already set when makeView() reads it.
FrameSink::FrameSink(QWidget* parent, Renderer renderer)
    : QWidget(parent), usesOpenGl_(chooseOpenGl(renderer)), view_(makeView(usesOpenGl_, this)) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_->widget());
}

FrameSink::~FrameSink() = default;

FrameSink::OpenGlSupport FrameSink::openGlSupport() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return OpenGlSupport::none;
    }
    QOpenGLContext context;
    if (!context.create()) return OpenGlSupport::none;
    QOffscreenSurface surface;
    // The surface takes the format the context actually got, as makeCurrent() needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return OpenGlSupport::none;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // A missing name counts as software, so automatic then picks the raster view. The string is
    // judged while the context is still current.
    const bool software = renderer == nullptr || isSoftwareRenderer(renderer);
    context.doneCurrent();
    return software ? OpenGlSupport::software : OpenGlSupport::hardware;
}

QSize FrameSink::videoSize() const {
    std::lock_guard lock(mutex_);
    return videoSize_;
}

void FrameSink::enqueue(const PixelBuffer& image) {
    if (!image) return;
    std::lock_guard lock(mutex_);
    videoSize_ = {image.width(), image.height()};
    newest_ = image;
    schedulePresentLocked();
}

void FrameSink::flush() {
    std::lock_guard lock(mutex_);
    newest_ = {};
    // Only pictures enqueued before the flush are dropped: one enqueued after it fills newest_
    // again, and present() clears the view before showing it.
    flushRequested_ = true;
    schedulePresentLocked();
}

void FrameSink::schedulePresentLocked() {
    // Three pictures enqueued before the GUI thread gets here post one present(), which shows the
    // third.
    if (std::exchange(presentScheduled_, true)) return;
    QMetaObject::invokeMethod(this, HandedOverCall([this] { present(); }), Qt::QueuedConnection);
}

void FrameSink::present() {
    PixelBuffer image;
    bool flush = false;
    {
        std::lock_guard lock(mutex_);
        image = std::move(newest_);
        newest_ = {};
        flush = std::exchange(flushRequested_, false);
        // Reset under the same lock that empties the slot, so a picture arriving during the
        // painting below posts a new present(). Painting happens unlocked, so enqueue() does not
        // wait for it.
        presentScheduled_ = false;
    }
    if (flush) view_->clearFrame();
    if (!image) return;
    const QSize size(image.width(), image.height());
    view_->showFrame(image);
    // A flush leaves reportedSize_ alone: the same size shown again afterwards emits nothing.
    if (size != reportedSize_) {
        reportedSize_ = size;
        emit videoSizeChanged(size);
    }
}

}  // namespace ov::kit
