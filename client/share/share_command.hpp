#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "proto/messages/peer.hpp"

// The viewer's shared-folder requests, as the session hands them to its
// shared-folder worker.
namespace ov::client::share {

struct BrowseCmd {
    std::uint32_t req = 0;
    std::string path;
};
struct DownloadCmd {
    std::uint32_t id = 0;
    std::string path;
};
struct AckCmd {
    std::uint32_t id = 0;
    std::uint64_t offset = 0;
};
struct CancelCmd {
    std::uint32_t id = 0;
};

using ShareCmd = std::variant<BrowseCmd, DownloadCmd, AckCmd, CancelCmd>;

// The command a viewer's `Browse`, `Download`, `DownloadAck` or
// `DownloadCancel` becomes; nothing for every other message, which is left
// as it was.
std::optional<ShareCmd> share_command(proto::ViewerToHost& message);

// The bytes of the viewer's text that `command` holds: its path.
std::size_t command_bytes(const ShareCmd& command);

}  // namespace ov::client::share
