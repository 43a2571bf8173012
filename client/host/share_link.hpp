#pragma once

#include <memory>

#include "client/host/shared.hpp"
#include "client/host/viewer_channel.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/share/share_context.hpp"

namespace ov::client {

// Whether a session's viewer may act on this computer now: control is
// allowed and the session has not been asked to end (a replaced session's
// viewer controls nothing).
bool viewer_in_control(const Shared& shared, const ViewerChannel& channel);

// What the shared-folder worker of the session behind `channel` needs: the
// application's shared root while the viewer is in control, the session's
// queues, its connection kind's download limit and its stream's progress.
share::ShareContext share_context(std::shared_ptr<Shared> shared, std::shared_ptr<ViewerChannel> channel,
                                  QueueSender<proto::HostToViewer> control,
                                  QueueSender<proto::HostToViewer> bulk, bool direct,
                                  std::shared_ptr<const proto::SendProgress> transport);

}  // namespace ov::client
