/*
 * Holds the latest picture and draws it when Qt asks for a paint. showFrame and clearFrame make no
 * OpenGL call: they change the picture, mark the textures stale and request a repaint. paintGL
 * then uploads a stale picture once, however often it is repainted, and draws one quad through a
 * viewport set to the letterboxed rectangle. initializeGL makes the program and textures for a
 * context, and releaseGl drops them when that context ends or the widget is destroyed, whichever
 * comes first.
 */
#include "kit/display/gl_frame_view.hpp"

#include <QOpenGLContext>
#include <vector>

#include "kit/display/letterbox.hpp"

#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace ov::kit {

namespace {

// How the fragment shader reads the textures.
enum ShaderLayout { i420Layout = 0, nv12Layout = 1, bgraLayout = 2 };

// The vertical flip puts the first uploaded row on top: position (-1, 1) gives texCoord (0, 0).
constexpr const char* kVertexShader = R"(
attribute vec2 position;
varying vec2 texCoord;
void main() {
    texCoord = vec2(position.x + 1.0, 1.0 - position.y) * 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Video range BT.709: Y' in 16..235, Cb and Cr in 16..240.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D plane0;
uniform sampler2D plane1;
uniform sampler2D plane2;
uniform int pixelLayout;
varying vec2 texCoord;
void main() {
    if (pixelLayout == 2) {
        gl_FragColor = vec4(texture2D(plane0, texCoord).bgr, 1.0);
        return;
    }
    float y = texture2D(plane0, texCoord).r;
    vec2 c = pixelLayout == 1 ? texture2D(plane1, texCoord).ra
                              : vec2(texture2D(plane1, texCoord).r, texture2D(plane2, texCoord).r);
    vec3 yuv = vec3(y - 16.0 / 255.0, c - 128.0 / 255.0);
    mat3 toRgb = mat3(1.1644, 1.1644, 1.1644,
                      0.0, -0.2132, 2.1124,
                      1.7927, -0.5329, 0.0);
    gl_FragColor = vec4(clamp(toRgb * yuv, 0.0, 1.0), 1.0);
}
)";

constexpr GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

// The fragment shader compares pixelLayout with the literals 2 and 1, so the enum's values must
// stay in step with it.
ShaderLayout layoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::nv12:
            return nv12Layout;
        case PixelFormat::bgra:
            return bgraLayout;
        case PixelFormat::i420:
            break;
    }
    return i420Layout;
}

}  // namespace

GlFrameView::GlFrameView(QWidget* parent) : QOpenGLWidget(parent) {}

GlFrameView::~GlFrameView() {
    // The base class ends the context after this class is gone: no call back into it then.
    disconnect(contextEnds_);
    // Has to run here, while the members and the context both still exist.
    releaseGl();
}

void GlFrameView::showFrame(const PixelBuffer& image) {
    frame_ = image;
    uploaded_ = false;
    update();
}

void GlFrameView::clearFrame() {
    frame_ = {};
    uploaded_ = false;
    update();
}

void GlFrameView::initializeGL() {
    initializeOpenGLFunctions();
    const QOpenGLContext* gl = context();
    rowLengthSupported_ = !gl->isOpenGLES() || gl->format().majorVersion() >= 3;
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    // Takes effect only at the next link, so it comes before it; paintGL feeds the quad to
    // attribute 0.
    program_->bindAttributeLocation("position", 0);
    if (program_->link()) {
        program_->bind();
        // Texture units, matching GL_TEXTURE0 + i in paintGL. The program keeps these values, so
        // setting them once per link is enough.
        program_->setUniformValue("plane0", 0);
        program_->setUniformValue("plane1", 1);
        program_->setUniformValue("plane2", 2);
        program_->release();
    }
    for (Texture& texture : textures_) {
        glGenTextures(1, &texture.id);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        // No mipmaps are uploaded, and the default minifying filter would need them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The context goes before the widget when the window does: the textures go with it.
    disconnect(contextEnds_);
    contextEnds_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &GlFrameView::releaseGl);
}

void GlFrameView::paintGL() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!frame_ || !program_ || !program_->isLinked()) return;
    // Comes before the binding loop below, since uploading rebinds textures on the active unit.
    if (!uploaded_) upload();

    const qreal ratio = devicePixelRatioF();
    // The framebuffer is in device pixels: a 400x300 widget at ratio 1.5 has an area of 600x450.
    const QRect area(QPoint(0, 0), (QSizeF(size()) * ratio).toSize());
    const QRect target = letterbox({frame_.width(), frame_.height()}, area);
    if (target.isEmpty()) return;
    // OpenGL counts rows from the bottom.
    glViewport(target.x(), area.height() - target.y() - target.height(), target.width(), target.height());

    program_->bind();
    program_->setUniformValue("pixelLayout", static_cast<GLint>(layoutOf(frame_.format())));
    for (int i = 0; i < static_cast<int>(textures_.size()); ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures_[i].id);
    }
    program_->enableAttributeArray(0);
    // No copy is made here: the corners are read from kQuad during the draw call.
    program_->setAttributeArray(0, GL_FLOAT, kQuad, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray(0);
    program_->release();
    // The loop left unit 2 active; uploadPlane binds on whichever unit is active.
    glActiveTexture(GL_TEXTURE0);
}

void GlFrameView::upload() {
    // The default alignment of 4 would take rows of 5 bytes to lie 8 apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    switch (frame_.format()) {
        case PixelFormat::i420:
            uploadPlane(0, textures_[0], GL_LUMINANCE, 1);
            uploadPlane(1, textures_[1], GL_LUMINANCE, 1);
            uploadPlane(2, textures_[2], GL_LUMINANCE, 1);
            break;
        case PixelFormat::nv12:
            uploadPlane(0, textures_[0], GL_LUMINANCE, 1);
            // The first byte of each pair is read back as r and the second as a, hence the
            // shader's .ra.
            uploadPlane(1, textures_[1], GL_LUMINANCE_ALPHA, 2);
            break;
        case PixelFormat::bgra:
            // The bytes go up as if they were RGBA; the shader's .bgr puts red and blue right.
            uploadPlane(0, textures_[0], GL_RGBA, 4);
            break;
    }
    // This is context state: left set, it would skew later uploads that expect tight rows.
    if (rowLengthSupported_) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    uploaded_ = true;
}

void GlFrameView::uploadPlane(int plane, Texture& texture, GLenum format, int bytesPerTexel) {
    const QSize size(frame_.planeRowBytes(plane) / bytesPerTexel, frame_.planeHeight(plane));
    const int stride = frame_.stride(plane);
    const std::uint8_t* pixels = frame_.plane(plane);
    // Without a row length (OpenGL ES 2) the rows are packed tight first.
    std::vector<std::uint8_t> packed;
    if (rowLengthSupported_) {
        // Counted in texels, not bytes: a stride of 2048 with 2 bytes per texel gives 1024. The
        // stride must be a multiple of the texel size.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / bytesPerTexel);
    } else if (stride != frame_.planeRowBytes(plane)) {
        const auto rowBytes = static_cast<std::size_t>(frame_.planeRowBytes(plane));
        packed.resize(rowBytes * static_cast<std::size_t>(size.height()));
        for (int r = 0; r < size.height(); ++r) {
            std::copy_n(pixels + static_cast<std::ptrdiff_t>(r) * stride, rowBytes,
                        packed.data() + r * rowBytes);
        }
        pixels = packed.data();
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    if (texture.size != size) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), size.width(), size.height(), 0, format,
                     GL_UNSIGNED_BYTE, pixels);
        texture.size = size;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), format, GL_UNSIGNED_BYTE,
                        pixels);
    }
}

void GlFrameView::releaseGl() {
    // A second call finds no program and does nothing, as when the widget is destroyed after its
    // context has ended.
    if (!program_ || !context()) return;
    makeCurrent();
    for (Texture& texture : textures_) {
        glDeleteTextures(1, &texture.id);
        texture = {};
    }
    // Deletes OpenGL objects too, so it must happen before doneCurrent.
    program_.reset();
    doneCurrent();
    // frame_ is kept, so the first paint in a new context uploads it again.
    uploaded_ = false;
}

}  // namespace ov::kit
