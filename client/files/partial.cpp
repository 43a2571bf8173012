/*
 * Takes one received file from an empty partial file to its final name: create opens and records
 * it, append writes to it, finish syncs and renames it. The id in the process's PartialRecord
 * carries the duty to clean up: while it is nonzero the destructor has the record delete the
 * partial file. A move passes that id on, and finish clears it once the partial name is no longer
 * ours.
 */
#include "client/files/partial.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "client/files/file_names.hpp"
#include "client/files/orphaned_partials.hpp"
#include "client/files/rename_no_replace.hpp"

namespace ov::client::files {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

Result<Partial, std::error_code> Partial::create(Target target,
                                                 std::optional<DiskReservations::Reservation> room) {
    std::string partial_name = target.name + std::string(partial_suffix);
    const int folder_fd = target.folder_fd.get();
    UniqueFd file;
    auto recorded = PartialRecord::of_process().make(folder_fd, partial_name, [&]() -> std::error_code {
        // O_EXCL turns an existing entry of this name into an EEXIST error, so another transfer's
        // partial file is not opened or truncated.
        const int fd = ::openat(folder_fd, partial_name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return last_error();
        hold_partial(fd);
        file = UniqueFd(fd);
        return {};
    });
    if (!recorded.ok()) return recorded.error();
    return Partial(std::move(target), std::move(room), std::move(partial_name), std::move(file), *recorded);
}

Partial::Partial(Target target, std::optional<DiskReservations::Reservation> room, std::string partial_name,
                 UniqueFd file, PartialRecord::Id recorded)
    : target_(std::move(target)),
      room_(std::move(room)),
      partial_name_(std::move(partial_name)),
      recorded_(recorded),
      file_(std::move(file)) {}

// The source is left with id 0, which the record does not find since its ids start at 1, so
// destroying the source leaves the file in place.
Partial::Partial(Partial&& other) noexcept
    : target_(std::move(other.target_)),
      room_(std::move(other.room_)),
      partial_name_(std::exchange(other.partial_name_, {})),
      recorded_(std::exchange(other.recorded_, 0)),
      file_(std::move(other.file_)),
      received_(other.received_) {}

Partial::~Partial() {
    file_.reset();
    // Recorded until gone: a quit meanwhile removes it too.
    PartialRecord::of_process().remove(recorded_);
}

Result<void, std::error_code> Partial::append(std::span<const std::uint8_t> data) {
    // A write may take less than asked: if 600 of 1000 bytes go out, the last 400 wait for the
    // next pass. Count and reservation move with each write, so they still match the file when a
    // later pass fails.
    while (!data.empty()) {
        const ssize_t written = ::write(file_.get(), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // Nothing written and no error would repeat this loop without end.
        if (written == 0) return std::make_error_code(std::errc::io_error);
        data = data.subspan(static_cast<std::size_t>(written));
        received_ += static_cast<std::uint64_t>(written);
        if (room_) room_->written(static_cast<std::uint64_t>(written));
    }
    return {};
}

Result<std::string, std::error_code> Partial::finish() {
    while (::fsync(file_.get()) != 0) {
        if (errno != EINTR) return last_error();
    }
    const int folder_fd = target_.folder_fd.get();
    bool first = true;
    // Asked again after each lost race, so the offered name is tried at most once.
    auto pick = [&]() {
        const bool keep = first && !has_entry(folder_fd, target_.name);
        first = false;
        return keep ? target_.name : unique_name(folder_fd, target_.name);
    };
    // The file stays open until renamed: the rename is checked against it.
    auto renamed = rename_no_replace(folder_fd, partial_name_, file_.get(), pick);
    file_.reset();
    // Published, or the partial name no longer holds our file: either way
    // nothing under that name is ours to delete.
    if (renamed.ok() || renamed.error() == std::errc::no_such_file_or_directory) {
        partial_name_.clear();
        PartialRecord::of_process().forget(std::exchange(recorded_, 0));
    }
    return renamed;
}

}  // namespace ov::client::files
