#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/host/host_delegate.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::share {

// Largest file a viewer may download, by connection kind.
inline constexpr std::uint64_t direct_download_limit = 2147483648;  // 2 GiB
inline constexpr std::uint64_t relayed_download_limit = 104857600;  // 100 MiB

// The text the viewer is shown for a refused download or listing.
std::string_view refusal_text(proto::FileRefusal refusal, bool direct);

// What a session gives its shared-folder worker.
struct ShareContext {
    // Largest file that may be downloaded.
    std::uint64_t limit = 0;
    // Told the names of completed downloads.
    std::shared_ptr<HostDelegate> delegate;
    // The shared root now, or why nothing may be browsed or downloaded
    // (Disabled, NoControl). Asked once per listing and per download.
    std::function<Result<std::string, proto::FileRefusal>()> root;
    // Whether the viewer may go on downloading; asked before every chunk.
    std::function<bool()> control;
    // Carries listings.
    QueueSender<proto::HostToViewer> control_tx;
    // Carries download starts, data, ends and failures; its one place is
    // served only when the control queue has nothing ready.
    QueueSender<proto::HostToViewer> bulk_tx;
    // A direct connection rather than the server's relay.
    bool direct = false;
    // How far the session stream's transport has got with what was written
    // to it; none for a stream that takes bytes straight to the peer.
    std::shared_ptr<const proto::SendProgress> transport;
    // How long completed downloads wait, once the worker is idle, before
    // they are reported together.
    std::chrono::steady_clock::duration report_delay = std::chrono::seconds(2);
};

}  // namespace ov::client::share
