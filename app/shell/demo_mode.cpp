/*
 * Turns environment variables into a `DemoMode`, and that into what viewer sessions show. `read`
 * works on whatever environment it is handed, while `current` keeps the result for the process's
 * own. The screen picture stays a mere path until the closure made by `viewer` is called;
 * `loadDemoScreen` then decodes it into a pixel buffer.
 */
#include "app/shell/demo_mode.hpp"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace ov::app {
namespace {

// The range check keeps to ASCII where QChar::isDigit would also take other scripts' digits.
// "123456789" passes; "123 456 789" has eleven characters and fails.
bool isRemoteID(const QString& text) {
    return text.size() == 9 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

std::optional<Appearance> appearanceNamed(const QString& name) {
    if (name == QLatin1String("dark")) return Appearance::Dark;
    if (name == QLatin1String("light")) return Appearance::Light;
    return std::nullopt;
}

}  // namespace

DemoMode DemoMode::read(const QProcessEnvironment& environment) {
    DemoMode demo;
    demo.enabled = environment.contains(QStringLiteral("OV_DEMO"));
    const QString session = environment.value(QStringLiteral("OV_DEMO_SESSION"));
    if (isRemoteID(session)) demo.openSession = session;
    demo.appearance = appearanceNamed(environment.value(QStringLiteral("OV_DEMO_APPEARANCE")));
    if (environment.contains(QStringLiteral("OV_DEMO_SCREEN")))
        demo.screenPath = environment.value(QStringLiteral("OV_DEMO_SCREEN"));
    demo.audio = environment.contains(QStringLiteral("OV_DEMO_AUDIO"));
    return demo;
}

const DemoMode& DemoMode::current() {
    static const DemoMode demo = read(QProcessEnvironment::systemEnvironment());
    return demo;
}

ViewerDemo DemoMode::viewer() const {
    ViewerDemo demo{.enabled = enabled, .audio = audio, .screen = {}};
    // The closure holds its own copy of the path, so it may outlive this DemoMode; the file is
    // read at each call, not here.
    if (screenPath) demo.screen = [path = *screenPath] { return loadDemoScreen(path); };
    return demo;
}

kit::PixelBuffer loadDemoScreen(const QString& path) {
    // Converting a null image gives a null image, so one check covers both steps.
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return {};
    kit::PixelBuffer buffer =
        kit::PixelBuffer::allocate(kit::PixelFormat::bgra, image.width(), image.height());
    if (!buffer) return {};
    // ARGB32 words lie in memory as blue, green, red, alpha on this machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    // Rows are copied singly because either side may pad its rows: a picture 100 pixels wide
    // copies 400 bytes per row, whatever the strides.
    const auto rowBytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(buffer.mutablePlane(0) + std::size_t(y) * std::size_t(buffer.stride(0)),
                    image.constScanLine(y), rowBytes);
    return buffer;
}

}  // namespace ov::app
