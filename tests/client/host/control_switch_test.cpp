// Turning control off, or ending the run, while the viewer's keys pour in:
// once the call has returned, the application is handed nothing more, so the
// release of held keys it makes then is the last word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;
namespace in = proto::to_host;

// The host application's injector as far as keys go: what it holds down,
// and what it injected after control was turned off.
class Injector {
public:
    // A slow application: each event is injected well after the engine
    // checked the permission for it.
    void inject(const proto::InputEvent& event) {
        std::this_thread::sleep_for(2ms);
        std::lock_guard lock(mutex_);
        if (control_off_) ++injected_while_off_;
        if (const auto* key = std::get_if<proto::input::Key>(&event)) {
            if (key->down) {
                held_.insert(key->hid);
            } else {
                held_.erase(key->hid);
            }
        }
        ++injected_;
        injected_changed_.notify_all();
    }

    std::size_t injected() const {
        std::lock_guard lock(mutex_);
        return injected_;
    }

    // Waits until more than `count` events were injected.
    bool wait_injected_over(std::size_t count) const {
        std::unique_lock lock(mutex_);
        return injected_changed_.wait_for(lock, 10s, [&] { return injected_ > count; });
    }

    // What the application does once turning control off has returned: it
    // releases every key held.
    void control_turned_off() {
        std::lock_guard lock(mutex_);
        control_off_ = true;
        held_.clear();
    }

    void control_turned_on() {
        std::lock_guard lock(mutex_);
        control_off_ = false;
    }

    bool holds_keys() const {
        std::lock_guard lock(mutex_);
        return !held_.empty();
    }

    int injected_while_off() const {
        std::lock_guard lock(mutex_);
        return injected_while_off_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable injected_changed_;
    std::size_t injected_ = 0;
    bool control_off_ = false;
    int injected_while_off_ = 0;
    std::set<std::uint16_t> held_;
};

TEST(HostControlSwitch, NothingIsInjectedOnceTurningControlOffHasReturned) {
    SessionFixture f;
    auto injector = std::make_shared<Injector>();
    f.delegate->set_when_input([injector](const proto::InputEvent& event) { injector->inject(event); });
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;

    constexpr int cycles = 100;
    constexpr std::uint16_t keys_per_cycle = 16;
    int cycles_leaving_keys_held = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::size_t before = injector->injected();
        injector->control_turned_on();
        f.host.set_control_allowed(true);
        for (std::uint16_t key = 4; key < 4 + keys_per_cycle; ++key) {
            ASSERT_TRUE(viewer.send(in::Input{proto::input::Key{key, true}}));
        }
        // Off while the keys are being injected.
        ASSERT_TRUE(injector->wait_injected_over(before));
        f.host.set_control_allowed(false);
        injector->control_turned_off();

        // The session acts on the viewer's messages in order: once the
        // display request is seen, every key before it has been dealt with.
        const auto marker = static_cast<std::uint32_t>(cycle);
        ASSERT_TRUE(viewer.send(in::SelectDisplay{marker}));
        ASSERT_TRUE(f.delegate->wait_for("display " + std::to_string(marker)));
        if (injector->holds_keys()) ++cycles_leaving_keys_held;
    }
    f.delegate->set_when_input(nullptr);

    EXPECT_EQ(injector->injected_while_off(), 0);
    EXPECT_EQ(cycles_leaving_keys_held, 0);
}

// Ending a run while the viewer's keys pour in, by stopping the host or by
// starting it again: once the call has returned, no key of that run reaches
// the application, however many the transport still holds.
TEST(HostControlSwitch, NoInputOfARunReachesTheApplicationOnceItsEndHasReturned) {
    struct Case {
        const char* what;
        const char* figure;
        void (*end_run)(SessionFixture&);
    };
    const Case cases[] = {
        {"stop", "keys_after_stop", [](SessionFixture& f) { f.host.stop(); }},
        {"start again", "keys_after_start", [](SessionFixture& f) { EXPECT_TRUE(f.start_host().ok()); }},
    };
    constexpr int rounds = 10;
    constexpr int keys_sent = 2000;
    constexpr int keys_before_the_end = 20;
    SessionFixture f;
    int session = 0;
    for (const Case& c : cases) {
        int reached_after_the_end = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string sid = "s-" + std::to_string(++session);
            SCOPED_TRACE(std::string(c.what) + ", " + sid);
            if (!f.host.current()) {
                ASSERT_TRUE(f.start_host().ok());
            }
            auto admitted = f.admit(sid);

            std::atomic<int> reached{0};
            std::atomic<bool> ended{false};
            std::atomic<int> reached_after{0};
            // A slow application, so that the keys pile up in the transport.
            f.delegate->set_when_input([&](const proto::InputEvent&) {
                if (ended) ++reached_after;
                ++reached;
                std::this_thread::sleep_for(1ms);
            });
            std::thread pour([&viewer = *admitted.viewer] {
                for (int i = 0; i < keys_sent; ++i) {
                    const auto key = static_cast<std::uint16_t>(4 + i % 16);
                    if (!viewer.send(in::Input{proto::input::Key{key, i % 2 == 0}})) return;
                }
            });
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (reached < keys_before_the_end && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(1ms);
            }
            c.end_run(f);
            ended = true;

            EXPECT_TRUE(f.delegate->wait_for("disconnected " + sid));
            pour.join();
            f.delegate->set_when_input(nullptr);
            EXPECT_GE(reached - reached_after, keys_before_the_end);
            reached_after_the_end += reached_after;
        }
        ::testing::Test::RecordProperty(c.figure, std::to_string(reached_after_the_end));
        EXPECT_EQ(reached_after_the_end, 0) << c.what;
    }
}

}  // namespace
}  // namespace ov::client
