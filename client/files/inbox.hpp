#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/files/disk_reservations.hpp"
#include "client/files/free_space.hpp"
#include "client/files/partial.hpp"
#include "client/files/refusal.hpp"
#include "proto/base/result.hpp"

namespace ov::client::files {

// Files finished in one batch: the folder as text and their final names in
// the order in which they finished.
struct Batch {
    std::string folder;
    std::vector<std::string> names;

    bool operator==(const Batch&) const = default;
};

// The receiving side of file transfers: turns offer, chunk and end steps into
// files on disk, one file at a time, and collects finished files per batch.
// Driven by one caller; every operation is a blocking file-system call.
class Inbox {
public:
    // Acknowledgement offsets are handed out at most once per this many bytes.
    static constexpr std::uint64_t ack_interval = 131072;
    // A larger chunk fails its file as incomplete.
    static constexpr std::size_t max_chunk = 1048576;

    struct Offered {
        // Files saved by an earlier batch that never got its last file,
        // handed out when a new batch starts instead of being forgotten.
        std::optional<Batch> earlier_batch;
        // The name the file will be saved under, or why it cannot be received.
        Result<std::string, Refusal> name;
    };

    struct Saved {
        std::string name;
        std::optional<Batch> batch;  // present when this was the batch's last file
    };

    // `free_space` tells how much the disk of a folder can still take;
    // `reservations` holds the room of the files being received.
    explicit Inbox(FreeSpace free_space = disk_free_space,
                   DiskReservations& reservations = DiskReservations::process())
        : free_space_(std::move(free_space)), reservations_(reservations) {}

    // Starts file `index` (from 0) of a batch of `count` files. Any file still
    // being received is abandoned and its partial file deleted. A batch of
    // more than `max_batch_files`, an index past the count, and a file past
    // `max_batch_files` saved in one batch are refused as incomplete. The
    // file's size is reserved on the folder's disk until the file is saved
    // or dropped; a file that would not leave `kept_free` bytes free there,
    // beside what the other files being received still take, is refused as
    // `NoSpace`, with the room it needs, before anything is created in the
    // folder.
    Offered offer(const std::filesystem::path& folder, std::uint32_t id, std::string_view name,
                  std::uint64_t size, std::uint32_t index, std::uint32_t count);

    // Appends `data` at `offset`. Gives the bytes received so far once another
    // `ack_interval` bytes have arrived, nothing otherwise (also for a chunk
    // of another id, which is ignored).
    Result<std::optional<std::uint64_t>, Refusal> chunk(std::uint32_t id, std::uint64_t offset,
                                                        std::span<const std::uint8_t> data);

    // Checks, synchronises and moves the file to its final name.
    Result<Saved, Refusal> end(std::uint32_t id);

    // The files finished so far in the current batch, if any; empties it.
    std::optional<Batch> take_batch();

    // Abandons the file being received, if any, deleting its partial file.
    void discard() { partial_.reset(); }

private:
    // Room for a file of `size` bytes on the disk of `folder_fd`, or the
    // refusal of a file that disk cannot take.
    Result<DiskReservations::Reservation, Refusal> reserve_room(int folder_fd, std::uint64_t size);

    // The refusal of a file of `size` bytes whose writing failed with
    // `error`. A full disk also tells the room the file needs: it is gone,
    // and whole it needs its size and `kept_free`.
    static Refusal write_refusal(std::error_code error, std::uint64_t size);

    FreeSpace free_space_;
    DiskReservations& reservations_;
    std::vector<std::string> names_;
    std::optional<Partial> partial_;
    std::optional<std::filesystem::path> folder_;
    std::uint64_t unacked_ = 0;
};

}  // namespace ov::client::files
