// The viewer's input on its way to injection: control switched off, every end
// of a session and a flood, with the engine's callbacks played into the
// bridge of an engine host that stands in for the engine.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "app/host/injection_queue.hpp"
#include "bindings/kit_conversions.hpp"
#include "kit/input/wheel_steps.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;
using bindings::InputEvent;
using Keys = std::set<std::uint16_t>;

constexpr std::uint16_t keyA = 4, keyB = 5, keyC = 6, keyD = 7, keyE = 8;

class HostInput : public ::testing::Test {
protected:
    void SetUp() override {
        rig.input = input;
        rig.remake();
        rig.host().start(local.client(), identity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    }

    // A viewer's session begins; its capture takes the heap of its own pictures.
    void connect() {
        rig.engine().onViewerConnected("s1", true, "123 456", {bindings::VideoCodec::h264});
        HostRig::deliver();
        ASSERT_TRUE(rig.host().state().isSharing());
    }

    // The viewer presses `key` and it is held on this computer.
    void hold(std::uint16_t key) {
        rig.engine().onInput(InputEvent::key(key, true));
        ASSERT_TRUE(eventually([&] { return input->heldKeys().contains(key); }));
    }

    // The records injected from `entry` on, releases left out.
    std::size_t injectedSince(std::size_t entry) const {
        const auto entries = input->entries();
        return std::size_t(std::count_if(entries.begin() + std::ptrdiff_t(std::min(entry, entries.size())),
                                         entries.end(),
                                         [](const RecordingInput::Entry& e) { return e.has_value(); }));
    }

    // The X server stalls while the viewer holds `key`: the injection takes
    // a first move and holds it, and what comes next waits. Gives how many
    // records came before what waits.
    void stallHolding(std::uint16_t key, std::size_t& stalled) {
        hold(key);
        input->hold();
        rig.engine().onInput(InputEvent::mouseMove(0, 0));
        ASSERT_TRUE(input->waitsInHold());
        stalled = input->entries().size();
    }

    // The X server goes on: what waited is injected, as `expected` after the
    // `stalled` records before it, and nothing more.
    void expectInjectedAfterTheStall(std::size_t stalled, const std::vector<kit::RemoteInput>& expected) {
        input->letGo();
        ASSERT_TRUE(eventually([&] { return input->entries().size() >= stalled + expected.size(); }));
        QTest::qWait(200);
        const auto entries = input->entries();
        const std::vector<RecordingInput::Entry> after(entries.begin() + std::ptrdiff_t(stalled),
                                                       entries.end());
        EXPECT_EQ(after, std::vector<RecordingInput::Entry>(expected.begin(), expected.end()));
    }

    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
    std::shared_ptr<RecordingInput> input = std::make_shared<RecordingInput>();
};

TEST_F(HostInput, TurningControlOffInjectsNothingThatWaitedAndReleasesWhatIsHeld) {
    connect();
    hold(keyA);
    // The injection stalls on a key while the viewer goes on typing.
    input->hold();
    rig.engine().onInput(InputEvent::key(keyB, true));
    ASSERT_TRUE(input->waitsInHold());
    for (int i = 0; i < 1000; ++i) {
        rig.engine().onInput(InputEvent::key(keyC, true));
        rig.engine().onInput(InputEvent::key(keyC, false));
    }
    rig.engine().onInput(InputEvent::key(keyD, true));
    std::thread stall([&] {
        std::this_thread::sleep_for(50ms);
        input->letGo();
    });

    rig.host().setAllowControl(false);
    const std::size_t switched = input->entries().size();
    stall.join();
    ASSERT_TRUE(input->releasedSince(0));
    // Time for input still on its way to arrive.
    QTest::qWait(200);
    EXPECT_EQ(injectedSince(switched), 0u);
    EXPECT_EQ(input->heldKeys(), Keys{});
    // What the engine still hands over while control is off is not injected either.
    rig.engine().onInput(InputEvent::key(keyE, true));
    QTest::qWait(100);
    EXPECT_EQ(injectedSince(switched), 0u);

    rig.host().setAllowControl(true);
    hold(keyE);
}

// Each end of a session releases what its viewer held after the last input
// of that session, although the engine host hands over one more key while it
// stops; and nothing an engine host that was let go still hands over is injected.
TEST_F(HostInput, EveryEndOfASessionReleasesWhatTheViewerHeldAfterItsLastInput) {
    const struct {
        const char* name;
        std::function<void()> end;
        bool letsEngineHostGo;
    } cases[] = {
        {"the viewer left",
         [&] {
             rig.engine().onViewerDisconnected("s1", "closed");
             HostRig::deliver();
         },
         false},
        {"the server was lost",
         [&] {
             rig.engine().onDisconnected("link lost");
             HostRig::deliver();
         },
         true},
        {"control switched off while reconnecting",
         [&] {
             rig.engine().onDisconnected("link lost");
             HostRig::deliver();
             rig.host().setAllowControl(false);
             rig.host().setAllowControl(true);
         },
         true},
        {"reconnected", [&] { rig.host().reconnect(); }, true},
        {"quit",
         [&] {
             rig.host().endSessionForQuit();
             rig.host().stop();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.clock.advance(HostService::maxRetryDelay);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        connect();
        const std::shared_ptr<bindings::HostDelegate> bridge = rig.fakes.back()->delegate;
        rig.fakes.back()->whileStopping = [bridge] { bridge->onInput(InputEvent::key(keyB, true)); };
        hold(keyA);
        const std::size_t before = input->entries().size();

        c.end();
        ASSERT_TRUE(input->releasedSince(before));
        if (c.letsEngineHostGo) bridge->onInput(InputEvent::key(keyC, true));
        QTest::qWait(200);
        EXPECT_EQ(input->heldKeys(), Keys{});
    }
}

TEST_F(HostInput, AFloodBeyondTheQueueIsDroppedWithTheKeysItHeld) {
    hold(keyA);
    input->hold();
    rig.engine().onInput(InputEvent::key(keyB, true));
    ASSERT_TRUE(input->waitsInHold());
    const std::size_t heapBefore = ov::testing::heap_in_use();
    constexpr int flood = 200000;
    for (int i = 0; i < flood; ++i) {
        // The key-ups are lost in the flood.
        if (i == 100) rig.engine().onInput(InputEvent::key(keyA, false));
        if (i == 101) rig.engine().onInput(InputEvent::key(keyB, false));
        // Scrolls with moves between them: none joins the one before it.
        rig.engine().onInput(i % 2 == 0 ? InputEvent::scroll(0, float(i % 3 + 1))
                                        : InputEvent::mouseMove(float(i % 7) / 7, 0.5f));
    }
    const std::size_t heapGrowth =
        ov::testing::heap_in_use() - std::min(heapBefore, ov::testing::heap_in_use());
    // What waits is a few hundred kilobytes; a queue of every record, tens of megabytes.
    EXPECT_LT(heapGrowth, 4u << 20) << heapGrowth;

    const std::size_t flooded = input->entries().size();
    input->letGo();
    ASSERT_TRUE(input->releasedSince(flooded));
    QTest::qWait(200);
    EXPECT_LE(injectedSince(flooded), InjectionQueue::capacity + 1);
    EXPECT_EQ(input->heldKeys(), Keys{});
    // Control goes on after the flood.
    hold(keyC);
}

// The X server stalls (another client grabs it) for longer than the queue's
// records of moves would last, while the viewer holds Shift, moves the mouse
// and clicks and types: what reaches the target after the stall is each key
// and button in its order, with the newest position of each run of moves.
TEST_F(HostInput, AStallLongerThanTheQueueKeepsKeysAndButtonsAndTheNewestPosition) {
    constexpr std::uint16_t shift = 225;
    std::size_t stalled = 0;
    ASSERT_NO_FATAL_FAILURE(stallHolding(shift, stalled));

    const InputEvent between[] = {
        InputEvent::mouseButton(bindings::MouseButton::left, true, 0.5f, 0.5f, 1),
        InputEvent::key(keyB, true),
        InputEvent::mouseButton(bindings::MouseButton::left, false, 0.5f, 0.5f, 1),
        InputEvent::key(keyB, false),
    };
    std::vector<kit::RemoteInput> expected{kit::RemoteInput::move(0, 0)};
    for (std::size_t run = 0; run <= std::size(between); ++run) {
        for (std::size_t i = 0; i < InjectionQueue::capacity; ++i) {
            rig.engine().onInput(InputEvent::mouseMove(float(i % 100) / 100, float(run) / 8));
        }
        const InputEvent newest = InputEvent::mouseMove(0.25f, float(run) / 8);
        rig.engine().onInput(newest);
        expected.push_back(bindings::remoteInput(newest));
        if (run < std::size(between)) {
            rig.engine().onInput(between[run]);
            expected.push_back(bindings::remoteInput(between[run]));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectInjectedAfterTheStall(stalled, expected));
    EXPECT_EQ(input->heldKeys(), Keys{shift});
}

// The X server stalls for seconds while the viewer holds Shift, turns a fast
// wheel (a thousand scrolls a second) and types: each run of scrolls waits as
// one scroll of their deltas added together (within the sane range of one
// scroll), so every key arrives in its order and Shift stays held. A move
// between scrolls keeps them apart.
TEST_F(HostInput, AStallAddsUpEachRunOfScrollsAndKeepsEveryKey) {
    constexpr std::uint16_t shift = 225;
    std::size_t stalled = 0;
    ASSERT_NO_FATAL_FAILURE(stallHolding(shift, stalled));
    std::vector<kit::RemoteInput> expected{kit::RemoteInput::move(0, 0)};

    // Runs of scrolls whose deltas add up to `dx`, `dy` on this side.
    const auto scrolls = [&](int count, float dx, float dy) {
        for (int i = 0; i < count; ++i) rig.engine().onInput(InputEvent::scroll(dx, dy));
    };
    for (int key = 0; key < 200; ++key) {
        scrolls(25, 0, 1);
        scrolls(25, 0, 2);
        expected.push_back(kit::RemoteInput::scroll(0, 75));
        const InputEvent typed = InputEvent::key(keyB, key % 2 == 0);
        rig.engine().onInput(typed);
        expected.push_back(bindings::remoteInput(typed));
    }
    scrolls(10, 0, -500);
    expected.push_back(kit::RemoteInput::scroll(0, -kit::kMaxScrollPixels));
    const InputEvent moved = InputEvent::mouseMove(0.5f, 0.5f);
    rig.engine().onInput(moved);
    expected.push_back(bindings::remoteInput(moved));
    scrolls(3, -2, 0);
    expected.push_back(kit::RemoteInput::scroll(-6, 0));
    ASSERT_NO_FATAL_FAILURE(expectInjectedAfterTheStall(stalled, expected));
    EXPECT_EQ(input->heldKeys(), Keys{shift});
}

}  // namespace
}  // namespace ov::app::testing
