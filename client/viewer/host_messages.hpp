#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/viewer/session_flags.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::viewer {

// Turns each message of an established session into a delegate call or a
// change of the connection's flags, in arrival order.
class HostMessages {
public:
    HostMessages(ViewerDelegate& delegate, SessionFlags& flags) : delegate_(delegate), flags_(flags) {}

    // Handles one message; the end reason when the host closed the session.
    std::optional<std::string> handle(proto::HostToViewer message);

private:
    void on(proto::to_viewer::HostKey) {}  // belongs to the handshake only
    void on(proto::to_viewer::Frame message);
    void on(proto::to_viewer::Echo message);
    void on(proto::to_viewer::Displays message);
    void on(proto::to_viewer::ControlAllowed message);
    void on(proto::to_viewer::Clipboard message);
    void on(proto::to_viewer::ResolutionAllowed);
    void on(proto::to_viewer::SharedRoot message);
    void on(proto::to_viewer::Listing message);
    void on(proto::to_viewer::AudioAllowed);
    void on(proto::to_viewer::AudioState message);
    void on(proto::to_viewer::AudioPacket message);
    void on(proto::to_viewer::Resolutions message);
    // File-transfer and download replies belong to the transfer workers.
    template <class Transfer>
    void on(Transfer) {}

    ViewerDelegate& delegate_;
    SessionFlags& flags_;
};

}  // namespace ov::client::viewer
