// Keys typed through the injector, as a Qt window on the same X server sees them.

#include <QAction>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include "kit/input/input_injector.hpp"
#include "kit/input/linux_key_table.hpp"
#include "kit/input/remote_input_view.hpp"
#include "tests/kit/input/xvfb_test_main.hpp"
#include "tests/kit/support/remote_input_printer.hpp"

namespace ov::kit {
namespace {

// Generous: what must come is waited for.
constexpr int kWaitMs = 10000;

// Runs events until `done` holds, or kWaitMs have passed.
template <class Done>
bool runEventsUntil(const Done& done) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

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
        ASSERT_TRUE(QTest::qWaitForWindowActive(&recorder_, kWaitMs));
        recorder_.setFocus();
        display_.reset(XOpenDisplay(testing::xDisplayName().c_str()));
        ASSERT_TRUE(display_);
    }

    // Waits until the window has seen `count` key events.
    bool waitForKeys(std::size_t count) {
        return runEventsUntil([&] { return recorder_.keys.size() >= count; });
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
    const auto downs = [this] {
        return std::count_if(recorder_.keys.begin(), recorder_.keys.end(),
                             [](const auto& key) { return key.down; });
    };
    // Once the release is in, every down before it is.
    runEventsUntil([&] { return downs() == kViewerDowns && !recorder_.keys.back().down; });
    runEventsFor(50);
    EXPECT_EQ(downs(), kViewerDowns);
    ASSERT_FALSE(recorder_.keys.empty());
    EXPECT_FALSE(recorder_.keys.back().down);
}

// Keys from the X server into the view of a window whose menu has a shortcut.
TEST(InjectedKeysIntoTheView, ShortcutsGoToTheRemoteSideOnlyWhileControlling) {
    std::vector<RemoteInput> records;  // before the window: the view may release into it while closing
    QWidget window;
    auto* view = new RemoteInputView;  // the key codes of the application's own X server
    (new QVBoxLayout(&window))->addWidget(view);
    view->setOnInput([&records](const RemoteInput& input) { records.push_back(input); });
    int quits = 0;
    QAction quit;
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(&quit, &QAction::triggered, [&quits] { ++quits; });
    window.addAction(&quit);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
    view->setFocus();

    InputInjector injector(0, testing::xDisplayName());
    const auto typeControlQ = [&injector] {
        for (const auto& [hid, down] : {std::pair{0xE0, true}, {0x14, true}, {0x14, false}, {0xE0, false}}) {
            injector.handle(RemoteInput::key(hid, down));
        }
    };
    typeControlQ();
    ASSERT_TRUE(runEventsUntil([&records] { return records.size() >= 4; }));
    const std::vector<RemoteInput> expected{RemoteInput::key(0xE0, true), RemoteInput::key(0x14, true),
                                            RemoteInput::key(0x14, false), RemoteInput::key(0xE0, false)};
    EXPECT_EQ(records, expected);
    EXPECT_EQ(quits, 0);

    view->setControlling(false);
    records.clear();
    typeControlQ();
    EXPECT_TRUE(runEventsUntil([&quits] { return quits == 1; }));
    EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace ov::kit
