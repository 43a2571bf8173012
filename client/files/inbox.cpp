/*
 * Receives a batch of files one at a time: an offer opens a partial file, chunks append to it in
 * order, and the end finishes it and records its name. At most one partial is open, and a new
 * offer, a failed chunk or any end gives it up. Saved names gather until the batch's last file is
 * finished or a new batch starts, when they are handed out together.
 */
#include "client/files/inbox.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "client/files/batch_size.hpp"
#include "client/files/file_names.hpp"
#include "client/files/orphaned_partials.hpp"
#include "proto/base/log.hpp"
#include "proto/base/utf8_lossy.hpp"

namespace ov::client::files {
namespace {

Result<UniqueFd, std::error_code> open_folder_creating(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return error;
    // O_PATH gives a handle that only locates the folder for later calls relative to it, so
    // opening needs no read permission on the folder.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::error_code(errno, std::generic_category());
    return UniqueFd(fd);
}

}  // namespace

Inbox::Offered Inbox::offer(const std::filesystem::path& folder, std::uint32_t id, std::string_view name,
                            std::uint64_t size, std::uint32_t index, std::uint32_t count) {
    partial_.reset();
    // A new batch starts: what an unfinished earlier batch saved is handed out.
    std::optional<Batch> earlier = index == 0 ? take_batch() : std::nullopt;
    // `index >= count` also refuses a count of 0. The test on `names_` bounds what is gathered
    // even if offers keep coming without an index of 0.
    if (count > max_batch_files || index >= count || names_.size() >= max_batch_files) {
        return {std::move(earlier), incomplete_refusal()};
    }

    auto folder_fd = open_folder_creating(folder);
    if (!folder_fd.ok()) return {std::move(earlier), io_refusal(folder_fd.error())};
    // What an earlier process left unfinished there goes before it takes
    // room or names.
    if (index == 0) remove_orphaned_partials(folder_fd->get());
    // Room is taken before the file is created; if creation fails, the reservation is destroyed
    // and its bytes return to the ledger.
    auto room = reserve_room(folder_fd->get(), size);
    if (!room.ok()) return {std::move(earlier), std::move(room).error()};
    std::string final_name = unique_name(folder_fd->get(), sanitize_file_name(name));
    auto created = Partial::create({.folder = folder,
                                    .folder_fd = std::move(*folder_fd),
                                    .name = final_name,
                                    .size = size,
                                    .id = id,
                                    .last = std::uint64_t{index} + 1 >= count},
                                   std::move(*room));
    if (!created.ok()) return {std::move(earlier), io_refusal(created.error())};
    partial_.emplace(std::move(*created));
    unacked_ = 0;
    return {std::move(earlier), std::move(final_name)};
}

// An empty optional means there is nothing to acknowledge yet; a number is the total received so
// far.
Result<std::optional<std::uint64_t>, Refusal> Inbox::chunk(std::uint32_t id, std::uint64_t offset,
                                                           std::span<const std::uint8_t> data) {
    // Chunks still arriving for a file already given up are ignored, not refused again.
    if (!partial_ || partial_->id() != id) return std::optional<std::uint64_t>{};
    // Chunks must follow on without gaps or overlap. Since `offset` equals the bytes received by
    // the time the last test runs, its subtraction cannot wrap: with 80 of 100 bytes in, a chunk
    // of 30 exceeds the 20 left and is refused.
    if (offset != partial_->received() || data.size() > max_chunk ||
        data.size() > partial_->size() - offset) {
        partial_.reset();
        return incomplete_refusal();
    }
    if (auto written = partial_->append(data); !written.ok()) {
        // Read before the reset destroys the partial.
        const std::uint64_t size = partial_->size();
        partial_.reset();
        return write_refusal(written.error(), size);
    }
    unacked_ += data.size();
    if (unacked_ < ack_interval) return std::optional<std::uint64_t>{};
    unacked_ = 0;
    return std::optional<std::uint64_t>{partial_->received()};
}

Result<Inbox::Saved, Refusal> Inbox::end(std::uint32_t id) {
    // Taken out first, so every return leaves no file in progress, even when the id does not
    // match.
    std::optional<Partial> partial = std::exchange(partial_, std::nullopt);
    if (!partial || partial->id() != id || partial->received() != partial->size())
        return incomplete_refusal();
    auto finished = partial->finish();
    if (!finished.ok()) return write_refusal(finished.error(), partial->size());
    // The name is copied here because it is moved into `saved` below, and recorded before
    // `take_batch` so that the batch includes the last file.
    names_.push_back(*finished);
    folder_ = partial->folder();
    Saved saved{std::move(*finished), partial->last() ? take_batch() : std::nullopt};
    return saved;
}

Result<DiskReservations::Reservation, Refusal> Inbox::reserve_room(int folder_fd, std::uint64_t size) {
    struct stat disk {};
    if (::fstat(folder_fd, &disk) != 0) return io_refusal(std::error_code(errno, std::generic_category()));
    // The ledger is keyed by device, so different folders on one file system share their
    // reservations.
    auto reserved = reservations_.reserve(disk.st_dev, size, [&] { return free_space_(folder_fd); });
    if (!reserved.ok()) return no_room_refusal(reserved.error().needed);
    return std::move(*reserved);
}

Refusal Inbox::write_refusal(std::error_code error, std::uint64_t size) {
    Refusal refused = io_refusal(error);
    // Only a full disk reports the room needed, counted for the whole file rather than the part
    // still unwritten.
    if (refused.kind == proto::FileRefusal::NoSpace) refused.room_needed = room_for(size);
    return refused;
}

std::optional<Batch> Inbox::take_batch() {
    // Emptying the members as they are read means a batch is handed out once; a second call
    // returns nothing.
    std::optional<std::filesystem::path> folder = std::exchange(folder_, std::nullopt);
    if (!folder || names_.empty()) return std::nullopt;
    return Batch{lossy_utf8(folder->native()), std::exchange(names_, {})};
}

}  // namespace ov::client::files
