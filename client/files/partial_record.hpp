#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::files {

// The partial files this process has, so that it leaves none behind when it
// ends while transfers are under way, by an ordinary exit or by
// std::quick_exit as the program does when work still running would keep it
// too long: they are removed then, and none is made after. The record's lock is never held across a call to
// the file system, so the removal at the end waits on no file system for longer than `quit_grace`, however
// slow the folders of the transfers are.
class PartialRecord {
public:
    // A recorded file; 0 is none.
    using Id = std::uint64_t;
    // Removes the file `name` from the folder open as `folder_fd`.
    using Unlink = std::function<void(int folder_fd, const std::string& name)>;

    // How long the removal at the end waits on the file system, for the
    // files recorded to be gone and for those still being made to be
    // removed by their makers.
    static constexpr std::chrono::seconds quit_grace{1};

    // The process's record; its first use arranges the removal at quick_exit.
    static PartialRecord& of_process();

    // A record of its own that removes files through `unlink`, which sees
    // every removal it makes: for tests of a slow or paused file system.
    explicit PartialRecord(Unlink unlink);

    // Runs `make`, which creates the file `name` in the folder open as
    // `folder_fd`, and keeps the file recorded when it is made. Once the
    // files were removed, refuses with operation_canceled and makes nothing;
    // when the removal comes while `make` runs, the file made is removed
    // here, and refused the same way.
    Result<Id, std::error_code> make(int folder_fd, std::string name,
                                     const std::function<std::error_code()>& make);

    // Removes the file and then forgets it: it stays recorded while it is
    // removed, so that a removal of all that comes meanwhile removes it too.
    // Nothing when it is not recorded (already removed, or 0).
    void remove(Id id);

    // Forgets the file, which stays where it is.
    void forget(Id id);

    // Removes every file recorded and refuses to make more. Returns within
    // `quit_grace` even when the file system does not answer: what it has
    // not removed by then is left to a thread of its own.
    void remove_all();

private:
    struct File {
        // A folder of the record's own, open as long as anyone removes in it.
        std::shared_ptr<const UniqueFd> folder;
        std::string name;
    };

    const Unlink unlink_;
    std::mutex mutex_;
    std::condition_variable made_;  // a `make` has finished
    std::map<Id, File> files_;      // guarded by mutex_
    int making_ = 0;                // guarded by mutex_: `make` calls under way
    Id last_ = 0;                   // guarded by mutex_
    bool removed_ = false;          // guarded by mutex_
};

}  // namespace ov::client::files
