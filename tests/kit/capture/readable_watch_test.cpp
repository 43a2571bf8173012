#include "kit/capture/readable_watch.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ov::kit {
namespace {

std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename());
    return ids;
}

std::string taskFile(const std::string& thread, const char* name) {
    std::ifstream in("/proc/self/task/" + thread + "/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the thread is asleep for good: blocked ('S'), having used no CPU
// time over a tenth of a second. A thread that polls in a loop never
// blocks; one that wakes up only briefly settles within a few looks.
bool settlesAsleep(const std::string& thread) {
    for (int look = 0; look < 20; ++look) {
        const std::string before = taskFile(thread, "schedstat");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string stat = taskFile(thread, "stat");
        const char state = stat.at(stat.rfind(')') + 2);
        if (state == 'S' && taskFile(thread, "schedstat") == before) return true;
    }
    return false;
}

class Reports {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Whether `count` reports came, within a time generous for a loaded machine.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// When the other end goes away (an X server that quits), poll reports a
// hang-up at once on every call, asked for or not.
TEST(ReadableWatch, AHangUpIsToldOnceAndThenTheThreadSleeps) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Reports reports;
    // A process's first thread also starts the thread sanitizer's own, in
    // such a build: one started and ended here first keeps that one out of
    // the watch's count.
    std::thread([] {}).join();
    const auto before = threadIds();
    {
        ReadableWatch watch(ends[0], [&] { reports.add(); });
        std::set<std::string> started;
        for (const auto& id : threadIds()) {
            if (!before.contains(id)) started.insert(id);
        }
        ASSERT_EQ(started.size(), 1u);
        const std::string thread = *started.begin();

        const char byte = 'x';
        ASSERT_EQ(write(ends[1], &byte, 1), 1);
        ASSERT_TRUE(reports.waitFor(1));
        char got = 0;
        ASSERT_EQ(read(ends[0], &got, 1), 1);
        watch.rearm();

        close(ends[1]);
        ASSERT_TRUE(reports.waitFor(2));
        EXPECT_TRUE(settlesAsleep(thread)) << "after the hang-up was told";
        watch.rearm();
        EXPECT_TRUE(settlesAsleep(thread)) << "rearmed after the hang-up";
        EXPECT_EQ(reports.count(), 2);
    }
    close(ends[0]);
}

// An owner that reads everything inside the call is told of the next bytes
// without re-arming.
TEST(ReadableWatch, WatchingOnTellsOfEachNewReadableWithoutRearm) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Reports reports;
    {
        ReadableWatch watch(
            ends[0],
            [&] {
                char got = 0;
                EXPECT_EQ(read(ends[0], &got, 1), 1);
                reports.add();
            },
            ReadableWatch::After::watchOn);
        for (int written = 1; written <= 3; ++written) {
            const char byte = 'x';
            ASSERT_EQ(write(ends[1], &byte, 1), 1);
            ASSERT_TRUE(reports.waitFor(written)) << "bytes " << written;
        }
    }
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
}  // namespace ov::kit
