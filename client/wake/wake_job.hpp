#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "client/wake/mac_address.hpp"

namespace ov::client {

// The right to run the process's one wake job. At most one claim exists at a
// time; it is given back when dropped.
class WakeJobClaim {
public:
    // A claim, or none while another one is held.
    static std::optional<WakeJobClaim> try_claim();

    ~WakeJobClaim();
    WakeJobClaim(WakeJobClaim&& other) noexcept;
    WakeJobClaim& operator=(WakeJobClaim&&) = delete;
    WakeJobClaim(const WakeJobClaim&) = delete;
    WakeJobClaim& operator=(const WakeJobClaim&) = delete;

private:
    WakeJobClaim() = default;
    bool held_ = true;
};

// The work a host does when the server asks it to wake computers: sends their
// magic packets and logs "sent Wake-on-LAN packets" with the number of
// computers targeted and of datagrams sent, which it returns. While another
// wake job runs the request is skipped (and logged): none is returned and
// nothing is sent. Blocks for the whole sending.
std::optional<std::size_t> run_wake_job(const std::vector<MacAddress>& macs);

}  // namespace ov::client
