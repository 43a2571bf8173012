#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/host/shared.hpp"
#include "proto/messages/peer.hpp"

// What the host application feeds the attached viewer: video frames,
// displays, resolutions, clipboard text, the control permission and its
// decision to end the session. Nothing here waits for the network or for
// room in the session's queue.
namespace ov::client {

// Frames waiting in the control queue, at most; one more is dropped.
inline constexpr std::size_t max_frames_waiting = 3;
// Sizes needed before `Resolutions` is sent.
inline constexpr std::size_t min_resolution_choices = 2;

// The attached viewer's channel, if a viewer is attached.
std::shared_ptr<ViewerChannel> viewer_channel(Shared& shared);

// Queues `message` for the attached viewer behind its earlier notifications;
// dropped when no viewer is attached.
void notify_viewer(Shared& shared, proto::HostToViewer message);

// The bytes `Frame` {frame} takes once encoded, without encoding it.
std::size_t frame_message_size(const proto::VideoFrame& frame);

// Queues the frame for the attached viewer; true when it went in. While a key
// frame is wanted every other frame is dropped quietly. A frame dropped for
// want of room (more than `max_frames_waiting` waiting, a full or closed
// queue, or a frame held by the transport for longer than
// `FrameBacklog::max_wait`) or because its sealed message would exceed the
// frame limit makes a key frame wanted, which the application is asked for as
// `DroppedFrames` allows: once the transport moves, at most about once a
// second. (A viewer that stopped reading is the session's watch to end.)
bool send_frame(Shared& shared, proto::VideoFrame frame);

// Stores the displays (at most `proto::max_displays`, each name cut to
// `proto::max_name_bytes` at a character's start) and the one shown,
// tells the viewer, then sends the resolutions for the current display where
// that is allowed.
void set_displays(Shared& shared, std::vector<proto::DisplayInfo> displays, std::uint32_t current);

// Stores the sizes the viewer may ask for (at most `proto::max_resolutions`)
// and sends them where allowed.
void set_resolutions(Shared& shared, std::vector<proto::Resolution> sizes);

// Sends the host's clipboard text, only while control is allowed.
void send_clipboard(Shared& shared, std::string text);

// Stores the control permission, once a call into the application that
// needs control and is under way has returned, and tells the viewer, even
// when unchanged. Does nothing once the run's control has ended.
void set_control_allowed(Shared& shared, bool allowed);

// Turns control off for the rest of the run, once a call into the
// application that needs control and is under way has returned: after this,
// nothing that needs control reaches the application. The viewer is not
// told; its connection is about to close.
void end_control(Shared& shared);

// Tells the attached viewer `Closed` {reason} and asks its session to end
// once the message has had a moment to go out. Without a viewer nothing is
// kept for a later one.
void disconnect_viewer(Shared& shared, std::string reason);

// `Resolutions` for the current display, when at least
// `min_resolution_choices` sizes are stored.
std::optional<proto::HostToViewer> resolutions_msg(Shared& shared);

// Sends `resolutions_msg` to a viewer that had its file-probe answer, when
// the application lets the viewer change the resolution.
void send_resolutions(Shared& shared);

}  // namespace ov::client
