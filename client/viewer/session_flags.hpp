#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/audio/playback.hpp"
#include "client/viewer/asked_listings.hpp"
#include "client/viewer/remembered_sizes.hpp"
#include "proto/messages/types.hpp"

namespace ov::client::viewer {

// A value behind its own mutex, locked only for a copy or a short change.
template <class T>
class Guarded {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs `change` on the value under the lock and returns its result.
    template <class F>
    decltype(auto) with(F&& change) {
        std::lock_guard lock(mutex_);
        return change(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// What one connection has learnt from its host, shared by the viewer's
// queries, the connection task, the session loop and its workers. A fresh
// record per connection; nothing in it is reset while the connection lives.
struct SessionFlags {
    // The most screen sizes kept from one announcement.
    static constexpr std::size_t max_resolutions = 64;

    // File sizes of the listings taken, for download progress.
    Guarded<RememberedSizes> sizes;
    // The listings asked for and not yet answered.
    Guarded<AskedListings> asked_listings;
    // The name of the host's shared folder once announced.
    Guarded<std::optional<std::string>> share_root;
    // The host's sound while it plays.
    Guarded<std::optional<audio::Playback>> playback;
    Guarded<std::vector<proto::Resolution>> resolutions;

    std::atomic<std::uint32_t> audio_packets{0};
    std::atomic<bool> can_set_resolution{false};
    // The host's first message arrived.
    std::atomic<bool> connected{false};
    // An established session ended with an error.
    std::atomic<bool> connection_lost{false};
    // The connection has ended, however it ended.
    std::atomic<bool> ended{false};
    // The host answered the file probe as an echo: it cannot take files.
    std::atomic<bool> host_needs_update{false};
    std::atomic<bool> audio_allowed{false};
    // The viewer wants to hear the host.
    std::atomic<bool> audio_on{false};

    // Stops the playback, if any, by dropping it outside the flag's lock.
    void stop_playback() {
        std::optional<audio::Playback> stopped =
            playback.with([](auto& current) { return std::exchange(current, {}); });
    }
};

}  // namespace ov::client::viewer
