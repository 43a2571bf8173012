/*
 * Keeps a mutex-guarded map from a device to the bytes still owed to files being received there.
 * An offer is measured and its size added in one locked step; the Reservation handed out pays that
 * amount back, in parts as bytes are written and the rest on destruction. A Reservation holds a
 * plain pointer to its ledger, so the ledger must outlive it.
 */
#include "client/files/disk_reservations.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "client/files/free_space.hpp"
#include "proto/base/log.hpp"

namespace ov::client::files {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

}  // namespace

// Clearing the source's pointer keeps its destructor from giving the same bytes back a second
// time.
DiskReservations::Reservation::Reservation(Reservation&& other) noexcept
    : ledger_(std::exchange(other.ledger_, nullptr)), device_(other.device_), held_(other.held_) {}

DiskReservations::Reservation::~Reservation() {
    if (ledger_) ledger_->give_back(device_, held_);
}

void DiskReservations::Reservation::written(std::uint64_t bytes) {
    const std::uint64_t done = std::min(bytes, held_);
    if (done == 0 || !ledger_) return;
    ledger_->give_back(device_, done);
    held_ -= done;
}

DiskReservations& DiskReservations::process() {
    static DiskReservations ledger;
    return ledger;
}

Result<DiskReservations::Reservation, DiskReservations::Shortfall> DiskReservations::reserve(
    dev_t device, std::uint64_t size, const ReadFree& read_free) {
    // Held across the reading, the check and the addition, so two offers cannot both count the
    // same free bytes. `read_free` must not call back into this ledger, as the mutex is not
    // recursive.
    std::lock_guard hold(lock_);
    std::uint64_t& reserved = reserved_[device];
    Result<std::uint64_t, std::error_code> free = read_free();
    if (!free.ok()) {
        log::warn("free space unknown", {{"error", free.error().message()}});
    } else {
        // Capped at the free space so that the subtraction below cannot wrap.
        const std::uint64_t taken = std::min(reserved, *free);
        if (!leaves_room(size, *free - taken)) {
            log::info("incoming file larger than the free space", {{"size", std::to_string(size)},
                                                                   {"free", std::to_string(*free)},
                                                                   {"reserved", std::to_string(reserved)}});
            // With 30 MiB reserved, a 10 MiB file needs 10 + 64 + 30 = 104 MiB free.
            const std::uint64_t needed = saturating_add(room_for(size), reserved);
            // The lookup above inserts a zero entry for a new device; a refusal removes it again.
            if (reserved == 0) reserved_.erase(device);
            return Shortfall{needed};
        }
    }
    reserved = saturating_add(reserved, size);
    return Reservation(this, device, size);
}

std::uint64_t DiskReservations::reserved(dev_t device) const {
    std::lock_guard hold(lock_);
    const auto found = reserved_.find(device);
    return found == reserved_.end() ? 0 : found->second;
}

void DiskReservations::give_back(dev_t device, std::uint64_t bytes) {
    std::lock_guard hold(lock_);
    const auto found = reserved_.find(device);
    if (found == reserved_.end()) return;
    found->second -= std::min(bytes, found->second);
    if (found->second == 0) reserved_.erase(found);
}

}  // namespace ov::client::files
