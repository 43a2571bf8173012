/*
 * Counts held streams under a mutex, so that a stop can wait for the count to reach zero.
 */
#include "client/host/closing_streams.hpp"

#include <utility>

namespace ov::client {

ClosingStreams::Hold ClosingStreams::hold(std::shared_ptr<ClosingStreams> streams) {
    {
        std::lock_guard lock(streams->mutex_);
        ++streams->held_;
    }
    return Hold(std::move(streams));
}

void ClosingStreams::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // With nothing held this returns at once; after `limit` it returns whatever is still held.
    released_.wait_for(lock, limit, [this] { return held_ == 0; });
}

void ClosingStreams::release() {
    {
        std::lock_guard lock(mutex_);
        --held_;
    }
    released_.notify_all();
}

}  // namespace ov::client
