// Keys typed through the injector, as a Qt window on the same X server sees them.

#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include "kit/input/input_injector.hpp"
#include "kit/input/linux_key_table.hpp"
#include "tests/kit/input/xvfb_test_main.hpp"

namespace ov::kit {
namespace {

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class KeyRecorder : public QWidget {
public:
    struct Key {
        bool down;
        quint32 scanCode;
        bool autoRepeat;
    };
    std::vector<Key> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        keys.push_back({true, e->nativeScanCode(), e->isAutoRepeat()});
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        keys.push_back({false, e->nativeScanCode(), e->isAutoRepeat()});
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like the others here
};

class InjectedKeys : public ::testing::Test {
protected:
    void SetUp() override {
        recorder_.setGeometry(100, 100, 300, 200);
        recorder_.setFocusPolicy(Qt::StrongFocus);
        recorder_.show();
        recorder_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&recorder_));
        recorder_.setFocus();
        display_.reset(XOpenDisplay(testing::xDisplayName().c_str()));
        ASSERT_TRUE(display_);
    }

    // Waits until the window has seen `count` key events, or two seconds have passed.
    bool waitForKeys(std::size_t count) {
        const QDeadlineTimer deadline(2000);
        while (recorder_.keys.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return recorder_.keys.size() >= count;
    }
    void runEventsFor(int milliseconds) {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    KeyRecorder recorder_;
    std::unique_ptr<Display, DisplayClose> display_;
};

TEST_F(InjectedKeys, EveryMappedUsageArrivesAndMapsBackToTheSameUsage) {
    const XKeyMap keys = XKeyMap::fromServer(display_.get());
    InputInjector injector(0, testing::xDisplayName());
    for (const LinuxKey& key : kLinuxKeys) {
        recorder_.keys.clear();
        injector.handle(RemoteInput::key(key.hid, true));
        injector.handle(RemoteInput::key(key.hid, false));
        ASSERT_TRUE(waitForKeys(2)) << "usage 0x" << std::hex << key.hid << " (" << key.xkbName << ")";
        EXPECT_TRUE(recorder_.keys[0].down);
        EXPECT_FALSE(recorder_.keys[1].down);
        for (const auto& seen : recorder_.keys) {
            EXPECT_EQ(keys.hid(seen.scanCode), key.hid) << key.xkbName;
        }
        if (key.hid == 0x39 || key.hid == 0x53) {  // locks: unlock again
            injector.handle(RemoteInput::key(key.hid, true));
            injector.handle(RemoteInput::key(key.hid, false));
            waitForKeys(4);
        }
    }
}

TEST_F(InjectedKeys, AHeldKeyRepeatsOnlyWithTheViewersRepeatedDowns) {
    XKeyboardState state{};
    XGetKeyboardControl(display_.get(), &state);
    ASSERT_EQ(state.global_auto_repeat, AutoRepeatModeOn);  // the server would repeat on its own

    InputInjector injector(0, testing::xDisplayName());
    injector.handle(RemoteInput::key(0x04, true));
    runEventsFor(1000);
    injector.handle(RemoteInput::key(0x04, false));
    ASSERT_TRUE(waitForKeys(2));
    runEventsFor(50);
    EXPECT_EQ(recorder_.keys.size(), 2u) << "the server repeated a held key";

    // The viewer repeats: each of its downs arrives, and nothing more.
    recorder_.keys.clear();
    constexpr int kViewerDowns = 10;
    for (int i = 0; i < kViewerDowns; ++i) {
        injector.handle(RemoteInput::key(0x04, true));
        runEventsFor(100);
    }
    injector.handle(RemoteInput::key(0x04, false));
    runEventsFor(50);
    int downs = 0;
    for (const auto& key : recorder_.keys) downs += key.down ? 1 : 0;
    EXPECT_EQ(downs, kViewerDowns);
    ASSERT_FALSE(recorder_.keys.empty());
    EXPECT_FALSE(recorder_.keys.back().down);
}

}  // namespace
}  // namespace ov::kit
