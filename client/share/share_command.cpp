/*
 * Turns the viewer's four shared-folder messages into worker commands and weighs a command by the
 * length of its path.
 */
#include "client/share/share_command.hpp"

namespace ov::client::share {

std::optional<ShareCmd> share_command(proto::ViewerToHost& message) {
    namespace in = proto::to_host;
    // The path is moved out, so a matched message must not be read for its path afterwards.
    if (auto* browse = std::get_if<in::Browse>(&message))
        return BrowseCmd{browse->req, std::move(browse->path)};
    if (auto* download = std::get_if<in::Download>(&message)) {
        return DownloadCmd{download->id, std::move(download->path)};
    }
    if (auto* ack = std::get_if<in::DownloadAck>(&message)) return AckCmd{ack->id, ack->offset};
    if (auto* cancel = std::get_if<in::DownloadCancel>(&message)) return CancelCmd{cancel->id};
    return std::nullopt;
}

std::size_t command_bytes(const ShareCmd& command) {
    if (const auto* browse = std::get_if<BrowseCmd>(&command)) return browse->path.size();
    if (const auto* download = std::get_if<DownloadCmd>(&command)) return download->path.size();
    // Acknowledgements and cancels hold no text and count as zero bytes.
    return 0;
}

}  // namespace ov::client::share
