// The display sink's tests run on a private X server, where both of its
// renderers can show pictures (Xvfb's OpenGL is Mesa's software one).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "tests/kit/support/xvfb_server.hpp"

namespace {

// The OpenGL library unloads Mesa's driver at exit, before the leak checker
// of sanitizer builds runs: what the driver's globals still point to would
// then count as leaked. Marking the loaded drivers never to be unloaded
// keeps them in view.
void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr) {
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string error;
    const auto xvfb = ov::kit::testing::XvfbServer::start(error);
    if (!xvfb) {
        std::fprintf(stderr, "no X server for the display tests: %s\n", error.c_str());
        return 1;
    }
    qputenv("DISPLAY", xvfb->display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Mesa's software renderer draws on the calling thread: no worker threads
    // still running when the leak checker of sanitizer builds stops the process.
    qputenv("LP_NUM_THREADS", "0");
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    keepGlDriversLoaded();
    return result;
}
