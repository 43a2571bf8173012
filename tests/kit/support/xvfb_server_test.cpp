#include "tests/kit/support/xvfb_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Xlib after the test framework: its macros (None, Bool) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ov::kit::testing {
namespace {

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using Connection = std::unique_ptr<Display, DisplayClose>;

// A test whose only clients come and go (a probe, a service that looks the
// screen up once) needs the server as it was: an X server that resets when
// its last client leaves refuses connections meanwhile and forgets its state.
TEST(XvfbServer, KeepsServingAndItsStateWhenItsLastClientLeaves) {
    std::string error;
    const auto server = XvfbServer::start(error);
    ASSERT_TRUE(server) << error;
    {
        Connection first(XOpenDisplay(server->display().c_str()));
        ASSERT_TRUE(first);
        const Atom mark = XInternAtom(first.get(), "OV_TEST_MARK", False);
        const unsigned char value = 1;
        XChangeProperty(first.get(), DefaultRootWindow(first.get()), mark, XA_CARDINAL, 8, PropModeReplace,
                        &value, 1);
        XSync(first.get(), False);
    }
    Connection next(XOpenDisplay(server->display().c_str()));
    ASSERT_TRUE(next) << "the server refused a client after its last one left";
    const Atom mark = XInternAtom(next.get(), "OV_TEST_MARK", True);
    ASSERT_NE(mark, static_cast<Atom>(0)) << "the server forgot its atoms";
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(next.get(), DefaultRootWindow(next.get()), mark, 0, 1, False, XA_CARDINAL,
                                 &type, &format, &items, &after, &data),
              Success);
    const std::unique_ptr<unsigned char, int (*)(void*)> held(data, XFree);
    EXPECT_EQ(items, 1u) << "the server forgot the root window's properties";
}

// Xvfb hands out the lowest free number, and a killed server's number looks
// free: a test asking the dead server must not reach the next server started.
TEST(XvfbServer, AKilledServersNumberIsNotHandedOutAgainWhileItsObjectLives) {
    std::string error;
    const auto killed = XvfbServer::start(error);
    ASSERT_TRUE(killed) << error;
    killed->kill();
    const auto next = XvfbServer::start(error);
    ASSERT_TRUE(next) << error;
    EXPECT_NE(next->display(), killed->display());
    EXPECT_FALSE(Connection(XOpenDisplay(killed->display().c_str())));
}

}  // namespace
}  // namespace ov::kit::testing
