/*
 * Gives the shared-folder worker its view of the session as callbacks that are evaluated at each
 * call, so that a change of permission or an end request takes effect without rebuilding the
 * context.
 */
#include "client/host/share_link.hpp"

#include "client/host/delegate_call.hpp"
#include "client/token/blank_text.hpp"

namespace ov::client {

bool viewer_in_control(const Shared& shared, const ViewerChannel& channel) {
    return shared.control_allowed && !channel.end_requested();
}

share::ShareContext share_context(std::shared_ptr<Shared> shared, std::shared_ptr<ViewerChannel> channel,
                                  QueueSender<proto::HostToViewer> control,
                                  QueueSender<proto::HostToViewer> bulk, bool direct,
                                  std::shared_ptr<const proto::SendProgress> transport) {
    auto root = [shared, channel]() -> Result<std::string, proto::FileRefusal> {
        // Asked on each call, so the application can change or withdraw its folder during a
        // session.
        std::optional<std::string> folder =
            call_delegate("shared_files_root", [&] { return shared->delegate->shared_files_root(); });
        if (!folder || is_blank(*folder)) return proto::FileRefusal::Disabled;
        // Checked after the application has answered, so that control lost during that call still
        // refuses the request.
        if (!viewer_in_control(*shared, *channel)) return proto::FileRefusal::NoControl;
        return std::move(*folder);
    };
    // Holds both pointers by value: the context may outlive this call.
    auto in_control = [shared, channel] { return viewer_in_control(*shared, *channel); };
    return share::ShareContext{
        .limit = direct ? share::direct_download_limit : share::relayed_download_limit,
        .delegate = shared->delegate,
        .root = std::move(root),
        .control = std::move(in_control),
        .control_tx = std::move(control),
        .bulk_tx = std::move(bulk),
        .direct = direct,
        .transport = std::move(transport),
    };
}

}  // namespace ov::client
