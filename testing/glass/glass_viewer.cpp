/*
 * Runs a viewer process on two threads. The main thread owns the X server, the QApplication and
 * the screen, and paints; a second thread serves the child's commands. Frames go from the child to
 * the screen, and painted lines and key-frame requests go back through the child. When serving
 * ends, the second thread asks the event loop to quit, and its status becomes the result.
 */
#include "testing/glass/glass_viewer.hpp"

#include <stdlib.h>

#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "kit/queue/sanitizer_hand_off.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::testing {
namespace {

std::string painted_line(const PaintedFrame& frame) {
    return "painted " + std::to_string(frame.sequence) + " " +
           (frame.number ? std::to_string(*frame.number) : std::string("-")) + " " +
           std::to_string(frame.captured) + " " + std::to_string(frame.arrived) + " " +
           std::to_string(frame.decoded) + " " + std::to_string(frame.painted);
}

}  // namespace

int run_glass_viewer(ViewerChild& child, const GlassViewerOptions& options) {
    std::string error;
    const auto xvfb = kit::testing::XvfbServer::start(error, options.screen);
    if (!xvfb) {
        std::fprintf(stderr, "glass viewer: %s\n", error.c_str());
        return 1;
    }
    // Qt reads both variables while QApplication is constructed, so they must be set before it.
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv, so these locals are declared ahead of it and
    // outlive it.
    int argc = 1;
    char name[] = "glass_viewer";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    GlassScreen screen(
        [&child, &options](const PaintedFrame& frame) {
            child.report(painted_line(frame));
            if (options.after_paint) options.after_paint(frame, child);
        },
        [&child] { child.request_keyframe(); },
        [&child, &options](const kit::DecodedFrame& frame, const PaintedFrame& record) {
            if (options.after_decode) options.after_decode(frame, record, child);
        });
    if (!screen.show(options.window)) {
        std::fprintf(stderr, "glass viewer: the screen was not shown\n");
        return 1;
    }
    child.take_frames([&screen](proto::VideoFrame frame) { screen.receive(std::move(frame)); });
    int status = 0;
    // Only this thread writes status once it runs, and the main thread reads it after join, so it
    // needs no lock.
    std::thread commands([&] {
        try {
            status = child.serve();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glass viewer: %s\n", e.what());
            status = 1;
        }
        // Queued to the GUI thread: should serve return before exec has begun, the call waits for
        // the loop, where a direct quit would have no effect.
        QMetaObject::invokeMethod(&application, kit::HandedOverCall([] { QCoreApplication::quit(); }),
                                  Qt::QueuedConnection);
    });
    QApplication::exec();
    commands.join();
    // The handler refers to screen, which is destroyed on return while child lives on.
    child.take_frames({});
    return status;
}

}  // namespace ov::testing
