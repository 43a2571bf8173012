/*
 * Lets one wake request at a time run in the process. The requested addresses are filtered first,
 * then an atomic flag is claimed, and only the claimant sends packets. The claim is an object
 * whose destructor clears the flag, so each way out of the sending gives it back.
 */
#include "client/wake/wake_job.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "client/wake/magic_sender.hpp"
#include "client/wake/wake_targets.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

std::atomic<bool> wake_job_running{false};

}  // namespace

std::optional<WakeJobClaim> WakeJobClaim::try_claim() {
    if (wake_job_running.exchange(true)) return std::nullopt;
    return WakeJobClaim();
}

WakeJobClaim::~WakeJobClaim() {
    if (held_) wake_job_running.store(false);
}

// try_claim() moves its temporary into the optional. If the temporary kept its hold, its
// destructor would clear the flag while the new claim still counts on it.
WakeJobClaim::WakeJobClaim(WakeJobClaim&& other) noexcept : held_(std::exchange(other.held_, false)) {}

std::optional<std::size_t> run_wake_job(const std::vector<MacAddress>& macs) {
    const std::vector<MacAddress> targets = wake_targets(macs);
    const auto claim = WakeJobClaim::try_claim();
    if (!claim) {
        log::info("skipped Wake-on-LAN request while another runs",
                  {{"computers", std::to_string(targets.size())}});
        return std::nullopt;
    }
    const std::size_t packets = send_magic_packets(targets);
    log::info("sent Wake-on-LAN packets",
              {{"computers", std::to_string(targets.size())}, {"packets", std::to_string(packets)}});
    return packets;
}

}  // namespace ov::client
