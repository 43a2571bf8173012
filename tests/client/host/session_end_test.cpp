// A session's end ends all of it: nothing it held on the server's
// connection outlives it, even when its viewer keeps its side open.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using testing::SessionFixture;

// Every thread of the process on the first CPU it may use, for as long as
// the object lives: a thread woken by another then runs in its place.
class AllThreadsOnOneCpu {
public:
    AllThreadsOnOneCpu() {
        sched_getaffinity(0, sizeof(before_), &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        set_for_every_thread(one);
    }
    ~AllThreadsOnOneCpu() { set_for_every_thread(before_); }
    AllThreadsOnOneCpu(const AllThreadsOnOneCpu&) = delete;
    AllThreadsOnOneCpu& operator=(const AllThreadsOnOneCpu&) = delete;

private:
    static void set_for_every_thread(const cpu_set_t& cpus) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof(cpus), &cpus);
        }
    }
    cpu_set_t before_;
};

// Runs `call` on a thread of the lowest priority and waits for it: on a
// shared CPU, any thread the call wakes runs before the call's next step.
void call_preemptible(const std::function<void()>& call) {
    std::thread caller([&call] {
        sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
        call();
    });
    caller.join();
}

TEST(HostSessionEnd, RelayedSessionsGiveTheirServerStreamBackWhileTheirViewersStayOpen) {
    SessionFixture f;
    // The server lets a connection keep 16 streams open; each session below
    // replaces the one before, whose viewer neither reads nor closes.
    constexpr int sessions = 20;
    std::vector<std::unique_ptr<ov::testing::ScriptedViewer>> viewers;
    for (int i = 1; i <= sessions; ++i) {
        const std::string sid = "s-" + std::to_string(i);
        SCOPED_TRACE(sid);
        auto admitted = f.admit(sid, false);
        ASSERT_TRUE(f.delegate->wait_for("connected " + sid + " relayed"));
        if (i > 1) {
            ASSERT_TRUE(f.delegate->wait_for("disconnected s-" + std::to_string(i - 1)));
        }
        viewers.push_back(std::move(admitted.viewer));
    }
}

// A viewer that hangs up the moment it reads why the host closed the
// session must not change that reason, however far the host application's
// call is behind the message it sent.
TEST(HostSessionEnd, TheHostsDisconnectKeepsItsReasonWhenTheViewerHangsUpAtOnce) {
    SessionFixture f;
    constexpr int rounds = 200;
    for (int i = 1; i <= rounds; ++i) {
        const std::string sid = "s-" + std::to_string(i);
        SCOPED_TRACE(sid);
        auto admitted = f.admit(sid);
        admitted.viewer->hang_up_on_closed();
        std::optional<std::string> line;
        {
            const AllThreadsOnOneCpu one_cpu;
            call_preemptible([&f] { f.host.disconnect_viewer("Adiós"); });
            line = f.delegate->wait_for("disconnected " + sid);
        }
        ASSERT_TRUE(line);
        ASSERT_EQ(*line, "disconnected " + sid + " " + std::string(host_closed_reason));
    }
}

}  // namespace
}  // namespace ov::client
