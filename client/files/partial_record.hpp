#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "proto/base/result.hpp"

namespace ov::client::files {

// The partial files this process has, so that it leaves none behind when it
// ends by std::quick_exit while transfers are under way, as the program does
// when work still running would keep it too long: they are removed then, and
// none is made after.
class PartialRecord {
public:
    // A recorded file; 0 is none.
    using Id = std::uint64_t;

    // The process's record; its first use arranges the removal at quick_exit.
    static PartialRecord& of_process();

    // Runs `make`, which creates the file `name` in the folder open as
    // `folder_fd`, and records the file once made. Once the files were
    // removed, refuses with operation_canceled and makes nothing.
    Result<Id, std::error_code> make(int folder_fd, std::string name,
                                     const std::function<std::error_code()>& make);

    // Forgets the file; false when it was not recorded (already removed).
    // The folder stays open until the file is forgotten.
    bool forget(Id id);

    // Removes every file recorded and refuses to make more.
    void remove_all();

private:
    PartialRecord() = default;

    struct File {
        int folder_fd;
        std::string name;
    };

    std::mutex mutex_;
    std::map<Id, File> files_;  // guarded by mutex_
    Id last_ = 0;               // guarded by mutex_
    bool removed_ = false;      // guarded by mutex_
};

}  // namespace ov::client::files
