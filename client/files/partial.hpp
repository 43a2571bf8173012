#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "client/files/disk_reservations.hpp"
#include "client/files/partial_record.hpp"
#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::files {

// The file being received: written under its final name followed by
// ".ovpart" and moved to a final name only once it is complete and on disk.
// Dropping an unfinished Partial deletes its partial file, and so does the
// process's end (PartialRecord). The file is held locked while it is
// received, so that one a process could not remove as it ended is told
// apart and removed later (`remove_orphaned_partials`).
class Partial {
public:
    struct Target {
        std::filesystem::path folder;
        UniqueFd folder_fd;  // the open folder; every name below is taken inside it
        std::string name;    // final name chosen at the offer
        std::uint64_t size = 0;
        std::uint32_t id = 0;
        bool last = false;  // the last file of its batch
    };

    // Creates the partial file new, write-only, never through a link. The
    // `room` reserved for the file on its disk is held until the file is
    // saved or dropped, less what is written meanwhile.
    static Result<Partial, std::error_code> create(
        Target target, std::optional<DiskReservations::Reservation> room = std::nullopt);

    Partial(Partial&& other) noexcept;
    Partial& operator=(Partial&&) = delete;
    Partial(const Partial&) = delete;
    Partial& operator=(const Partial&) = delete;
    ~Partial();

    std::uint32_t id() const { return target_.id; }
    std::uint64_t size() const { return target_.size; }
    std::uint64_t received() const { return received_; }
    bool last() const { return target_.last; }
    const std::filesystem::path& folder() const { return target_.folder; }
    const std::string& name() const { return target_.name; }

    // Appends all of `data` at the end of what was received.
    Result<void, std::error_code> append(std::span<const std::uint8_t> data);

    // Synchronises the file to the disk, closes it and renames it to its
    // final name, or to the next unused one when that name was taken since
    // the offer. An existing file is never replaced, and only the file this
    // Partial wrote is published: a file put in place of the partial file
    // meanwhile is left where it is. Returns the name used.
    Result<std::string, std::error_code> finish();

private:
    Partial(Target target, std::optional<DiskReservations::Reservation> room, std::string partial_name,
            UniqueFd file, PartialRecord::Id recorded);

    Target target_;
    std::optional<DiskReservations::Reservation> room_;
    std::string partial_name_;    // empty once the file has its final name
    PartialRecord::Id recorded_;  // until the file has its final name
    UniqueFd file_;
    std::uint64_t received_ = 0;
};

}  // namespace ov::client::files
