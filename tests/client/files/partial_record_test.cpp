// The removal of every partial file at a quit, racing the transfers that
// make and remove their own files, on a file system that may hold any call
// for as long as it likes.
#include "client/files/partial_record.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testing/eventually.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::files {
namespace {

using namespace std::chrono_literals;

// Far past the quit's grace, and short of a file system that holds the quit
// until the test lets go.
constexpr auto quit_limit = 10s;

// Calls into the file system that the test holds where they are until it
// lets go: one step of a removal paused, or a very slow file system.
class HeldCalls {
public:
    // The next `calls` calls wait at pass() until let_go(); later ones pass.
    void hold(int calls = std::numeric_limits<int>::max()) {
        std::lock_guard lock(state_->mutex);
        state_->to_hold = calls;
    }
    // Waits until a call waits at pass().
    bool wait_held() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, quit_limit, [&] { return state_->held > 0; });
    }
    void let_go() {
        std::lock_guard lock(state_->mutex);
        state_->to_hold = 0;
        ++state_->let_go;
        state_->changed.notify_all();
    }

    // Where a call waits while it is held; valid after this object is gone.
    std::function<void()> pass() const {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            if (state->to_hold == 0) return;
            --state->to_hold;
            ++state->held;
            state->changed.notify_all();
            const int let_go = state->let_go;
            state->changed.wait(lock, [&] { return state->let_go != let_go; });
            --state->held;
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int to_hold = 0;
        int held = 0;
        int let_go = 0;  // how many times the test let go
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A record whose removals pass through `unlinks` before they unlink.
PartialRecord record_through(const HeldCalls& unlinks) {
    return PartialRecord([pass = unlinks.pass()](int folder_fd, const std::string& name) {
        pass();
        ::unlinkat(folder_fd, name.c_str(), 0);
    });
}

// Makes the file `name` in `folder` through `record`, passing `before`
// first, as a slow file system's openat would.
Result<PartialRecord::Id, std::error_code> make_in(
    PartialRecord& record, const testing::ScratchFolder& folder, const std::string& name,
    const std::function<void()>& before = [] {}) {
    const UniqueFd folder_fd = folder.open();
    return record.make(folder_fd.get(), name, [&]() -> std::error_code {
        before();
        const UniqueFd made(
            ::openat(folder_fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return made ? std::error_code() : std::error_code(errno, std::generic_category());
    });
}

// Whether the quit's removal comes back within the limit while `held`
// holds the file system; the file system is let go either way.
bool quit_returns_while_held(PartialRecord& record, HeldCalls& held) {
    auto quit = std::async(std::launch::async, [&] { record.remove_all(); });
    const bool returned = quit.wait_for(quit_limit) == std::future_status::ready;
    held.let_go();
    return returned;
}

TEST(PartialRecordTest, QuitWhileATransferRemovesItsFileLeavesNoFile) {
    testing::ScratchFolder folder;
    HeldCalls unlinks;
    PartialRecord record = record_through(unlinks);
    const auto made = make_in(record, folder, "a.bin.ovpart");
    ASSERT_TRUE(made.ok());

    // The transfer's removal pauses at its unlink; the process ends right
    // after the quit's removal, before the transfer goes on.
    unlinks.hold(1);
    std::thread transfer([&] { record.remove(*made); });
    ASSERT_TRUE(unlinks.wait_held());
    record.remove_all();
    EXPECT_FALSE(std::filesystem::exists(folder / "a.bin.ovpart")) << "the quit left the partial file";

    unlinks.let_go();
    transfer.join();
}

TEST(PartialRecordTest, QuitDoesNotWaitForAFileSystemThatHoldsATransfersOpen) {
    testing::ScratchFolder folder;
    HeldCalls unlinks;
    PartialRecord record = record_through(unlinks);
    ASSERT_TRUE(make_in(record, folder, "done.bin.ovpart").ok());
    HeldCalls opens;
    opens.hold();
    auto slow = std::async(std::launch::async,
                           [&] { return make_in(record, folder, "slow.bin.ovpart", opens.pass()); });
    ASSERT_TRUE(opens.wait_held());

    EXPECT_TRUE(quit_returns_while_held(record, opens)) << "the quit waited on the slow file system";
    // What the slow file system made after the quit is not kept.
    const auto made_late = slow.get();
    ASSERT_FALSE(made_late.ok());
    EXPECT_EQ(made_late.error(), std::errc::operation_canceled);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PartialRecordTest, QuitDoesNotWaitForAFileSystemThatHoldsItsRemovals) {
    testing::ScratchFolder folder;
    HeldCalls unlinks;
    PartialRecord record = record_through(unlinks);
    ASSERT_TRUE(make_in(record, folder, "a.bin.ovpart").ok());
    ASSERT_TRUE(make_in(record, folder, "b.bin.ovpart").ok());
    unlinks.hold();

    EXPECT_TRUE(quit_returns_while_held(record, unlinks)) << "the quit waited on the slow file system";
    // The removals went on without the quit, and end once the file system answers.
    EXPECT_TRUE(
        ov::testing::eventually([&] { return std::filesystem::is_empty(folder.path()); }, quit_limit));
}

}  // namespace
}  // namespace ov::client::files
