/*
 * Checks two parts of the viewer's input path. `HeldInput` remembers the presses that were sent
 * and gives the releases that undo them; a table of cases drives it. `InputGate` puts events on a
 * bounded queue and must still deliver the release of a held key when that queue is full. Its
 * tests keep both ends of a small queue, so they decide when it is full and when room appears. A
 * waiting release is queued by a task of its own, so those steps poll with a deadline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/lib/bounded_queue.hpp"
#include "client/viewer/held_input.hpp"
#include "client/viewer/input_gate.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
namespace input = proto::input;
using proto::InputEvent;
using proto::MouseButton;

InputEvent key(std::uint16_t hid, bool down) {
    return input::Key{hid, down};
}
InputEvent button(MouseButton which, bool down, float x, float y, std::uint8_t clicks = 1) {
    return input::MouseButton{which, down, x, y, clicks};
}
InputEvent move(float x, float y) {
    return input::MouseMove{x, y};
}

TEST(HeldInput, ReleasesExactlyWhatTheHostStillHolds) {
    struct Case {
        const char* name;
        std::vector<InputEvent> sent;
        std::vector<InputEvent> releases;
    };
    const Case cases[] = {
        {"nothing held", {move(0.1f, 0.1f), input::Scroll{0, 3}}, {}},
        {"a released key is not released again",
         {key(4, true), key(5, true), key(4, false)},
         {key(5, false)}},
        {"a key pressed twice is released once", {key(4, true), key(4, true)}, {key(4, false)}},
        {"a button is released where the pointer last was, with its press's clicks",
         {button(MouseButton::Left, true, 0.2f, 0.3f, 2), move(0.5f, 0.6f)},
         {button(MouseButton::Left, false, 0.5f, 0.6f, 2)}},
        {"buttons before keys",
         {key(224, true), button(MouseButton::Right, true, 0.1f, 0.2f)},
         {button(MouseButton::Right, false, 0.1f, 0.2f), key(224, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldInput held;
        for (const InputEvent& event : c.sent) held.sent(event);
        EXPECT_EQ(held.empty(), c.releases.empty());
        // Vectors compare in order: in the last case key 224 went down before the right button,
        // yet the button's release has to come first.
        EXPECT_EQ(held.release_all(), c.releases);
        EXPECT_TRUE(held.empty());
        // `release_all` forgets what it hands out, so a second call must not release the same
        // input again.
        EXPECT_TRUE(held.release_all().empty());
    }
}

std::vector<proto::ViewerToHost> drain(QueueReceiver<proto::ViewerToHost>& queue) {
    std::vector<proto::ViewerToHost> taken;
    while (auto message = queue.try_pop()) taken.push_back(std::move(*message));
    return taken;
}

// Takes from `queue` until `count` messages came, waiting at most a few seconds.
std::vector<proto::ViewerToHost> take(QueueReceiver<proto::ViewerToHost>& queue, std::size_t count) {
    // May come back with fewer than `count` messages once the deadline passes, so callers check
    // the size before they read an element.
    std::vector<proto::ViewerToHost> taken;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (auto message = queue.try_pop()) {
            taken.push_back(std::move(*message));
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    return taken;
}

proto::ViewerToHost as_message(InputEvent event) {
    return proto::to_host::Input{std::move(event)};
}

TEST(InputGate, AReleaseThatFindsTheQueueFullStillReachesTheHost) {
    // Room for four: key 4's press and the three moves fill it, so the key's release is the fifth
    // event and finds no slot.
    auto [sender, receiver] = make_bounded_queue<proto::ViewerToHost>(4);
    auto gate = std::make_shared<InputGate>();
    gate->send(sender, key(4, true));
    for (int i = 0; i < 3; ++i) gate->send(sender, move(0.1f * i, 0.5f));
    gate->send(sender, key(4, false));  // the queue is full
    EXPECT_TRUE(gate->releasing());
    // Transitions offered while the release waits are covered by it.
    gate->send(sender, key(5, true));

    auto first = receiver.try_pop();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, as_message(key(4, true)));
    // Popping the press made room for the waiting release. The three moves come out first, then
    // that release, and key 5's press must not follow.
    auto rest = take(receiver, 4);
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest.back(), as_message(key(4, false)));
    EXPECT_TRUE(drain(receiver).empty());
    // The release's task ends its turn once its last message is queued.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (gate->releasing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(gate->releasing());

    // Once the release went, transitions flow again.
    gate->send(sender, key(6, true));
    EXPECT_EQ(drain(receiver), std::vector{as_message(key(6, true))});
}

TEST(InputGate, AFullQueueDropsMovesAndUnheldTransitionsWithoutReleases) {
    auto [sender, receiver] = make_bounded_queue<proto::ViewerToHost>(2);
    auto gate = std::make_shared<InputGate>();
    gate->send(sender, move(0.1f, 0.1f));
    gate->send(sender, move(0.2f, 0.2f));
    gate->send(sender, move(0.3f, 0.3f));  // dropped
    gate->send(sender, key(4, true));      // dropped: nothing was held, nothing can stick
    EXPECT_FALSE(gate->releasing());
    // The earliest moves stay queued in their order; a later move neither replaces nor pushes out
    // one already there.
    EXPECT_EQ(drain(receiver), (std::vector{as_message(move(0.1f, 0.1f)), as_message(move(0.2f, 0.2f))}));
}

}  // namespace
}  // namespace ov::client::viewer
