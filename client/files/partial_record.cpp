#include "client/files/partial_record.hpp"

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace ov::client::files {

PartialRecord& PartialRecord::of_process() {
    // Never destroyed: partial files may outlive the statics of an ordinary exit.
    static PartialRecord* const record = [] {
        auto* made = new PartialRecord();
        std::at_quick_exit([] { of_process().remove_all(); });
        return made;
    }();
    return *record;
}

Result<PartialRecord::Id, std::error_code> PartialRecord::make(int folder_fd, std::string name,
                                                               const std::function<std::error_code()>& make) {
    std::lock_guard lock(mutex_);
    if (removed_) return std::make_error_code(std::errc::operation_canceled);
    if (const std::error_code error = make()) return error;
    files_.emplace(++last_, File{folder_fd, std::move(name)});
    return last_;
}

bool PartialRecord::forget(Id id) {
    std::lock_guard lock(mutex_);
    return files_.erase(id) > 0;
}

void PartialRecord::remove_all() {
    std::lock_guard lock(mutex_);
    removed_ = true;
    for (const auto& [id, file] : files_) ::unlinkat(file.folder_fd, file.name.c_str(), 0);
    files_.clear();
}

}  // namespace ov::client::files
