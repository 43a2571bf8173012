// A viewer whose whole process is stopped (kill -STOP) while a frame is being
// decoded, for longer than a decode may take: once it runs again the decode
// comes back and the session goes on. A decode that truly does not come back
// still stops the receiver (receiver_stop_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "kit/display/remote_receiver.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

// What the child process reports in its exit status.
enum PauseOutcome : int { decoded = 0, stopped = 1, neither = 2 };

constexpr auto kPauseTimeLimit = 2s;
// Longer than the time limit.
constexpr auto kPause = 3s;
// What is left of the decode once the process runs again: the waiting side
// finds its limit long past before the decode comes back.
constexpr auto kDecodeAfterPause = 300ms;

// Tells `started` that it has begun, waits for a byte on `resume`, then
// takes a while longer and hands on a picture of the frame.
class PausedDecoder final : public FrameDecoder {
public:
    PausedDecoder(int started, int resume) : started_(started), resume_(resume) {}

    void decode(const EncodedFrame& frame,
                const std::function<void(const DecodedFrame&)>& onPicture) override {
        const char byte = 's';
        char go = 0;
        if (write(started_, &byte, 1) != 1 || read(resume_, &go, 1) != 1) std::_Exit(neither);
        std::this_thread::sleep_for(kDecodeAfterPause);
        onPicture({PixelBuffer(), frame, 0});
    }

private:
    int started_;
    int resume_;
};

// The viewer's side, in the child process: one frame through a receiver.
[[noreturn]] void runReceiver(int started, int resume) {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PauseOutcome> outcome;
    const auto report = [&](PauseOutcome what) {
        std::lock_guard lock(mutex);
        if (!outcome) outcome = what;
        changed.notify_all();
    };
    {
        RemoteReceiver receiver({[=] { return std::make_unique<PausedDecoder>(started, resume); },
                                 std::chrono::duration_cast<std::chrono::milliseconds>(kPauseTimeLimit),
                                 std::make_shared<LostDecoders>(1)});
        receiver.setOnDecoded([&](const DecodedFrame&) { report(decoded); });
        receiver.setOnStopped([&](RemoteReceiver::Stop) { report(stopped); });
        EncodedFrame frame;
        frame.sequence = 1;
        frame.isKeyframe = true;
        receiver.receive(frame);
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return outcome.has_value(); });
    }
    std::_Exit(outcome.value_or(neither));
}

TEST(ReceiverPause, AStopOfTheWholeViewerDuringADecodeIsNotAHang) {
    int started[2];
    int resume[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(resume), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) runReceiver(started[1], resume[0]);

    char byte = 0;
    ASSERT_EQ(read(started[0], &byte, 1), 1) << "the child's decode never began";
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    std::this_thread::sleep_for(kPause);
    ASSERT_EQ(write(resume[1], "r", 1), 1);
    ASSERT_EQ(kill(child, SIGCONT), 0);

    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(100ms);
    }
    if (!ended || !WIFEXITED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child did not end on its own";
    }
    EXPECT_EQ(WEXITSTATUS(status), decoded)
        << (WEXITSTATUS(status) == stopped ? "the receiver took the pause for a decode that never comes back"
                                           : "the receiver neither showed the picture nor stopped");
    for (const int fd : {started[0], started[1], resume[0], resume[1]}) close(fd);
}

}  // namespace
}  // namespace ov::kit
