#include "client/files/partial_record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

namespace ov::client::files {
namespace {

void unlink_at(int folder_fd, const std::string& name) {
    ::unlinkat(folder_fd, name.c_str(), 0);
}

}  // namespace

PartialRecord& PartialRecord::of_process() {
    // Never destroyed: partial files may outlive the statics of an ordinary exit.
    static PartialRecord* const record = [] {
        auto* made = new PartialRecord(unlink_at);
        // An ordinary exit destroys no transfer still running on another
        // thread, and std::quick_exit none at all.
        std::atexit([] { of_process().remove_all(); });
        std::at_quick_exit([] { of_process().remove_all(); });
        return made;
    }();
    return *record;
}

PartialRecord::PartialRecord(Unlink unlink) : unlink_(std::move(unlink)) {}

Result<PartialRecord::Id, std::error_code> PartialRecord::make(int folder_fd, std::string name,
                                                               const std::function<std::error_code()>& make) {
    // The record's own copy of the folder: whoever removes the file last
    // still has it open, whenever the caller closes its own.
    const int own_folder = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (own_folder < 0) return std::error_code(errno, std::generic_category());
    const File file{std::make_shared<const UniqueFd>(own_folder), std::move(name)};
    Id id = 0;
    {
        std::lock_guard lock(mutex_);
        if (removed_) return std::make_error_code(std::errc::operation_canceled);
        // Recorded while it is made: a removal of all meanwhile takes its
        // name and waits for its maker.
        id = ++last_;
        files_.emplace(id, file);
        ++making_;
    }
    const std::error_code error = make();
    bool taken = false;  // by a removal of all while the file was made
    {
        std::lock_guard lock(mutex_);
        taken = !files_.contains(id);
        if (error && !taken) files_.erase(id);
    }
    // Made after its name was removed: removed here, while the removal of
    // all still waits for it.
    if (!error && taken) unlink_(file.folder->get(), file.name);
    {
        std::lock_guard lock(mutex_);
        --making_;
    }
    made_.notify_all();
    if (error) return error;
    if (taken) return std::make_error_code(std::errc::operation_canceled);
    return id;
}

void PartialRecord::remove(Id id) {
    File file;
    {
        std::lock_guard lock(mutex_);
        const auto recorded = files_.find(id);
        if (recorded == files_.end()) return;
        file = recorded->second;
    }
    unlink_(file.folder->get(), file.name);
    std::lock_guard lock(mutex_);
    files_.erase(id);
}

void PartialRecord::forget(Id id) {
    std::lock_guard lock(mutex_);
    files_.erase(id);
}

void PartialRecord::remove_all() {
    const auto deadline = std::chrono::steady_clock::now() + quit_grace;
    std::map<Id, File> files;
    {
        std::lock_guard lock(mutex_);
        removed_ = true;
        files.swap(files_);
    }
    auto removal = std::make_shared<std::packaged_task<void()>>([files = std::move(files), unlink = unlink_] {
        for (const auto& [id, file] : files) unlink(file.folder->get(), file.name);
    });
    std::future<void> removed = removal->get_future();
    try {
        std::thread([removal] { (*removal)(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the files are removed here, however long it takes.
        (*removal)();
    }
    removed.wait_until(deadline);
    // The files still being made are removed by their makers once there.
    std::unique_lock lock(mutex_);
    made_.wait_until(lock, deadline, [&] { return making_ == 0; });
}

}  // namespace ov::client::files
