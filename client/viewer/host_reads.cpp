#include "client/viewer/host_reads.hpp"

namespace ov::client::viewer {

HostReads::Seen HostReads::seen() const {
    // Taken before the bytes: a message counted as taken has all its bytes counted.
    Seen seen;
    seen.reading = reading_.load();
    seen.taken = taken_.load();
    seen.arrived = arrivals_ ? arrivals_->arrived.load() : 0;
    return seen;
}

}  // namespace ov::client::viewer
