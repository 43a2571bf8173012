#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/viewer/viewer.hpp"
#include "proto/messages/debug.hpp"
#include "proto/messages/types.hpp"

namespace ov::testing {

// A person working on the host's screen through a viewer, as people do
// while a file goes up: a few words typed, a click somewhere, an icon or a
// selection dragged, each followed by a pause to read what the screen shows.
// The pattern is random, from a seed, so that each run is the same:
// - typing: 4 to 20 keys, each held 50-100 ms and pressed 80-250 ms after
//   the last was let go (4 to 6 keys a second, an ordinary typist);
// - a click: the pointer moves for 0.2-0.6 s, 60 times a second, then the
//   button goes down and up 60-150 ms later;
// - a drag: the pointer moves to where it starts as for a click, the button
//   goes down, the pointer moves for 0.5-1.5 s, and the button goes up;
// - a pause of 1 to 4 s after each, evenly drawn.
// Notes when each event was handed to the viewer.
class PersonAtWork {
public:
    using Clock = std::chrono::steady_clock;

    struct Sent {
        std::string event;  // as `proto::debug_string` writes it
        Clock::time_point at;
    };

    // Works through `viewer` from a thread of its own until `stop` or `span`
    // has passed.
    PersonAtWork(client::Viewer& viewer, std::uint64_t seed, Clock::duration span)
        : random_(seed), until_(Clock::now() + span), thread_([this, &viewer] { work(viewer); }) {}
    ~PersonAtWork() { stop(); }
    PersonAtWork(const PersonAtWork&) = delete;
    PersonAtWork& operator=(const PersonAtWork&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    using Milliseconds = std::chrono::milliseconds;

    Milliseconds between(int low_ms, int high_ms) {
        return Milliseconds(std::uniform_int_distribution<int>(low_ms, high_ms)(random_));
    }
    float place() { return std::uniform_real_distribution<float>(0.05F, 0.95F)(random_); }

    // False once the person is to stop.
    bool wait(Milliseconds time) {
        const Clock::time_point at = std::min(Clock::now() + time, until_);
        while (!stop_ && Clock::now() < at) std::this_thread::sleep_for(std::min(Milliseconds(5), time));
        return !stop_ && Clock::now() < until_;
    }

    void send(client::Viewer& viewer, proto::InputEvent event) {
        std::string text = proto::debug_string(event);
        {
            std::lock_guard lock(mutex_);
            sent_.push_back({std::move(text), Clock::now()});
        }
        viewer.send_input(std::move(event));
    }

    // Moves the pointer in a straight line to (`x`, `y`) over `time`.
    bool move_to(client::Viewer& viewer, float x, float y, Milliseconds time) {
        constexpr Milliseconds step(16);
        const auto steps = std::max<std::int64_t>(1, time / step);
        const float from_x = x_;
        const float from_y = y_;
        for (std::int64_t i = 1; i <= steps; ++i) {
            const float along = static_cast<float>(i) / static_cast<float>(steps);
            x_ = from_x + (x - from_x) * along;
            y_ = from_y + (y - from_y) * along;
            send(viewer, proto::input::MouseMove{x_, y_});
            if (!wait(step)) return false;
        }
        return true;
    }

    bool type(client::Viewer& viewer) {
        const int keys = std::uniform_int_distribution<int>(4, 20)(random_);
        for (int i = 0; i < keys; ++i) {
            // Letters a to z.
            const auto hid = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(4, 29)(random_));
            send(viewer, proto::input::Key{hid, true});
            if (!wait(between(50, 100))) return false;
            send(viewer, proto::input::Key{hid, false});
            if (!wait(between(80, 250))) return false;
        }
        return true;
    }

    bool click(client::Viewer& viewer) {
        if (!move_to(viewer, place(), place(), between(200, 600))) return false;
        send(viewer, proto::input::MouseButton{proto::MouseButton::Left, true, x_, y_, 1});
        if (!wait(between(60, 150))) return false;
        send(viewer, proto::input::MouseButton{proto::MouseButton::Left, false, x_, y_, 1});
        return true;
    }

    bool drag(client::Viewer& viewer) {
        if (!move_to(viewer, place(), place(), between(200, 600))) return false;
        send(viewer, proto::input::MouseButton{proto::MouseButton::Left, true, x_, y_, 1});
        if (!move_to(viewer, place(), place(), between(500, 1500))) return false;
        send(viewer, proto::input::MouseButton{proto::MouseButton::Left, false, x_, y_, 1});
        return true;
    }

    void work(client::Viewer& viewer) {
        for (;;) {
            const int action = std::uniform_int_distribution<int>(0, 2)(random_);
            const bool going_on = action == 0 ? type(viewer) : action == 1 ? click(viewer) : drag(viewer);
            if (!going_on || !wait(between(1000, 4000))) return;
        }
    }

    std::mt19937_64 random_;
    const Clock::time_point until_;
    float x_ = 0.5F;
    float y_ = 0.5F;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;  // guarded by mutex_
    std::thread thread_;
};

// How long after it was handed to the viewer each of `sent` reached the
// host, by `arrived` (the events the host passed on, in order, and when);
// none for an event that did not arrive. The session's stream keeps the
// viewer's order, so each arrival is the next event sent like it.
inline std::vector<std::optional<PersonAtWork::Clock::duration>> input_delays(
    const std::vector<PersonAtWork::Sent>& sent, const std::vector<PersonAtWork::Sent>& arrived) {
    std::vector<std::optional<PersonAtWork::Clock::duration>> delays(sent.size());
    std::size_t next = 0;
    for (const PersonAtWork::Sent& arrival : arrived) {
        while (next < sent.size() && sent[next].event != arrival.event) ++next;
        if (next == sent.size()) break;
        delays[next] = arrival.at - sent[next].at;
        ++next;
    }
    return delays;
}

}  // namespace ov::testing
