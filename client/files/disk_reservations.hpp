#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "proto/base/result.hpp"

namespace ov::client::files {

// The bytes that files being received have announced and not yet written,
// per file system, for every transfer of the process in either direction:
// an offer is measured against the free space less what the transfers
// already under way there will still take, so that transfers at once leave
// `kept_free` free as one alone does.
class DiskReservations {
public:
    // The room one transfer holds on one file system; what is left of it is
    // given back when it is dropped.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        // `bytes` more of the file are on the disk, where the free space
        // counts them; the reservation no longer needs to.
        void written(std::uint64_t bytes);

    private:
        friend class DiskReservations;
        Reservation(DiskReservations* ledger, dev_t device, std::uint64_t held)
            : ledger_(ledger), device_(device), held_(held) {}

        DiskReservations* ledger_;  // none once moved from
        dev_t device_;
        std::uint64_t held_;
    };

    // The free space of the file system, or why it cannot be told.
    using ReadFree = std::function<Result<std::uint64_t, std::error_code>()>;

    // Why an offer was refused: the free space the file system would need
    // for it, `kept_free` and what other transfers still take included.
    struct Shortfall {
        std::uint64_t needed = 0;
    };

    // The ledger every inbox of the process shares unless given its own.
    static DiskReservations& process();

    // Reserves `size` bytes on the file system `device` when the free space,
    // read by `read_free` while no other offer is measured, less what is
    // reserved there leaves `kept_free`. A free space that cannot be read
    // refuses nothing: the writes still stop at a full disk.
    Result<Reservation, Shortfall> reserve(dev_t device, std::uint64_t size, const ReadFree& read_free);

    // What transfers under way on `device` will still write.
    std::uint64_t reserved(dev_t device) const;

private:
    void give_back(dev_t device, std::uint64_t bytes);

    mutable std::mutex lock_;
    std::map<dev_t, std::uint64_t> reserved_;
};

}  // namespace ov::client::files
