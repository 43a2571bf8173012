#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/viewer/byte_budget.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// The host's download traffic, as the session hands it to its downloader.
namespace download_event {

// What the host offers for downloads now.
enum class Offer : std::uint8_t { Sharing = 0, NotSharing = 1, TooOld = 2 };

struct Host {
    Offer offer{};
};
// The events that carry the host's bytes keep the room they take in the
// session's download budget until they go.
struct Start {
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    std::string name;
    ByteBudget::Hold hold{};
};
struct Chunk {
    std::uint32_t id = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> data;
    ByteBudget::Hold hold{};
};
struct End {
    std::uint32_t id = 0;
};
struct Done {
    std::uint32_t id = 0;
    std::string message;
    ByteBudget::Hold hold{};
};

}  // namespace download_event

using DownloadEvent = std::variant<download_event::Host, download_event::Start, download_event::Chunk,
                                   download_event::End, download_event::Done>;

// The bytes of the host's that `event` holds.
std::size_t held_bytes(const DownloadEvent& event);

// Picks the downloader's events out of the host's messages: the download
// replies themselves (their contents are moved out), and what the host
// offers: sharing after each `SharedRoot`, nothing shared at the first
// ordinary echo after `FileLimits` (once), too old when it echoes the file
// probe. Other messages give nothing and are left as they were.
class DownloadRouter {
public:
    std::optional<DownloadEvent> route(proto::HostToViewer& message);

private:
    bool limits_seen_ = false;
    bool probe_reported_ = false;
};

}  // namespace ov::client::viewer
