#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <array>
#include <memory>

#include "kit/display/frame_view.hpp"

namespace ov::kit {

// Draws the picture with OpenGL: its planes are uploaded as they are (one
// texture per plane, no conversion on the CPU) and a fragment shader turns
// video range BT.709 YUV into RGB while the picture is scaled to fit.
class GlFrameView final : public QOpenGLWidget, public FrameView, protected QOpenGLFunctions {
public:
    explicit GlFrameView(QWidget* parent = nullptr);
    ~GlFrameView() override;

    QWidget* widget() override { return this; }
    void showFrame(const PixelBuffer& image) override;
    void clearFrame() override;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct Texture {
        GLuint id = 0;
        QSize size;
    };

    void upload();
    void uploadPlane(int plane, Texture& texture, GLenum format, int bytesPerTexel);
    void releaseGl();

    PixelBuffer frame_;
    bool uploaded_ = false;  // frame_ is in the textures
    bool rowLengthSupported_ = false;
    std::unique_ptr<QOpenGLShaderProgram> program_;  // made with the context, released with it
    std::array<Texture, 3> textures_{};
    QMetaObject::Connection contextEnds_;
};

}  // namespace ov::kit
