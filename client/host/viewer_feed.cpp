/*
 * Passes the host application's frames and state changes on to the attached viewer's
 * `ViewerChannel`. Displays, sizes and the control permission are stored in `Shared` under a mutex
 * and sent after it is released. Frames go through `send_frame`, where a drop sets
 * `keyframe_wanted` and later frames are refused until a key frame comes. Both `set_displays` and
 * `set_resolutions` end in `send_resolutions`, because that message combines the current display
 * with the stored sizes.
 */
#include "client/host/viewer_feed.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "client/host/delegate_call.hpp"
#include "client/host/session_reasons.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/framing/frame.hpp"

namespace ov::client {
namespace {

// ChaCha20-Poly1305's tag, which sealing appends.
constexpr std::size_t seal_overhead = 16;

// Seven bits go in each byte, so 127 takes one byte and 300 takes two (300 >> 7 is 2, which ends
// the loop). Zero still takes one.
std::size_t varint_size(std::uint64_t value) {
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
}

std::size_t bytes_size(std::size_t length) {
    return varint_size(length) + length;
}

void ask_for_keyframe(Shared& shared) {
    call_delegate("on_keyframe_requested", [&] { shared.delegate->on_keyframe_requested(); });
}

// The drop step of `send_frame`: the next frame must be a key frame, which
// the application is asked for once the transport moves.
bool drop_frame(Shared& shared, ViewerChannel& channel, DroppedFrames::Clock::time_point now, bool stalled) {
    shared.keyframe_wanted = true;
    channel.dropped_frames.dropped();
    // While the transport is stalled nothing is asked; `send_frame` asks on a later frame, once
    // the stall is over.
    if (!stalled && channel.dropped_frames.ask_now(now)) ask_for_keyframe(shared);
    return false;
}

// Cuts `text` to at most `most` bytes, at the start of a UTF-8 character.
void cut_at_character(std::string& text, std::size_t most) {
    if (text.size() <= most) return;
    // `text[end]` is the first byte to be cut, in range because the text is longer than `most`. If
    // it continues a character, the cut moves back to that character's first byte: "aé" (61 C3 A9)
    // cut to 2 bytes becomes "a".
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

// The returned pointer shares ownership, so the channel stays valid after the lock is released
// even if the viewer detaches meanwhile.
std::shared_ptr<ViewerChannel> viewer_channel(Shared& shared) {
    std::lock_guard lock(shared.viewer_mutex);
    if (!shared.viewer) return nullptr;
    return shared.viewer->channel;
}

void notify_viewer(Shared& shared, proto::HostToViewer message) {
    if (auto channel = viewer_channel(shared)) channel->notify(std::move(message));
}

std::size_t frame_message_size(const proto::VideoFrame& frame) {
    std::size_t size = varint_size(proto::HostToViewer(std::in_place_type<proto::to_viewer::Frame>).index());
    // The lone 1 is the key frame flag's byte. This sum must follow the encoding of `VideoFrame`:
    // a field added there and not here would let an oversized frame pass the check in
    // `send_frame`.
    size += varint_size(frame.sequence) + 1 + varint_size(static_cast<std::uint32_t>(frame.codec)) +
            varint_size(frame.width) + varint_size(frame.height);
    size += varint_size(frame.parameter_sets.size());
    for (const auto& set : frame.parameter_sets) size += bytes_size(set.size());
    size += bytes_size(frame.data.size()) + varint_size(frame.capture_us);
    return size;
}

bool send_frame(Shared& shared, proto::VideoFrame frame) {
    std::shared_ptr<ViewerChannel> channel = viewer_channel(shared);
    if (!channel) return false;

    const auto now = std::chrono::steady_clock::now();
    // A frame queued behind one the transport has held for long would only
    // arrive later still.
    const bool stalled = channel->frames_in_transport.stalled(now);
    // Asks again for a key frame that an earlier drop still needs, before this frame is judged.
    if (!stalled && channel->dropped_frames.ask_now(now)) ask_for_keyframe(shared);

    if (shared.keyframe_wanted.load()) {
        if (!frame.keyframe) return false;
        // Cleared before the checks below; if one of them drops this key frame, `drop_frame` sets
        // it again.
        shared.keyframe_wanted = false;
    }
    if (stalled || frame_message_size(frame) + seal_overhead > proto::max_frame_body) {
        return drop_frame(shared, *channel, now, stalled);
    }
    // `fetch_add` returns the count before this frame, so with 3 already counted the fourth is
    // refused. Each failure from here on must take its own count back.
    if (channel->in_flight.fetch_add(1) >= max_frames_waiting) {
        --channel->in_flight;
        return drop_frame(shared, *channel, now, stalled);
    }
    if (channel->try_push(proto::to_viewer::Frame{std::move(frame)}) != PushResult::pushed) {
        --channel->in_flight;
        return drop_frame(shared, *channel, now, stalled);
    }
    return true;
}

void set_displays(Shared& shared, std::vector<proto::DisplayInfo> displays, std::uint32_t current) {
    // A viewer takes no longer list, nor a list with a longer name.
    if (displays.size() > proto::max_displays) displays.resize(proto::max_displays);
    for (proto::DisplayInfo& display : displays) cut_at_character(display.name, proto::max_name_bytes);
    {
        std::lock_guard lock(shared.displays_mutex);
        // The list is copied here because the message below takes the original. The lock must end
        // before `send_resolutions`, which locks `displays_mutex` again through `resolutions_msg`.
        shared.displays = DisplaySet{displays, current};
    }
    notify_viewer(shared, proto::to_viewer::Displays{std::move(displays), current});
    send_resolutions(shared);
}

void set_resolutions(Shared& shared, std::vector<proto::Resolution> sizes) {
    // A viewer takes no longer list.
    if (sizes.size() > proto::max_resolutions) sizes.resize(proto::max_resolutions);
    {
        std::lock_guard lock(shared.resolutions_mutex);
        shared.resolutions = std::move(sizes);
    }
    send_resolutions(shared);
}

void send_clipboard(Shared& shared, std::string text) {
    if (!shared.control_allowed) return;
    notify_viewer(shared, proto::to_viewer::Clipboard{std::move(text)});
}

void set_control_allowed(Shared& shared, bool allowed) {
    {
        // Waits for a call into the application that found control allowed.
        std::lock_guard gate(shared.control_gate);
        // Checked under the same gate that `end_control` holds, so a late permission cannot turn
        // control back on.
        if (shared.control_ended) return;
        shared.control_allowed = allowed;
    }
    notify_viewer(shared, proto::to_viewer::ControlAllowed{allowed});
}

void end_control(Shared& shared) {
    std::lock_guard gate(shared.control_gate);
    shared.control_ended = true;
    shared.control_allowed = false;
}

void disconnect_viewer(Shared& shared, std::string reason) {
    std::shared_ptr<ViewerChannel> channel = viewer_channel(shared);
    if (!channel) return;
    channel->end_and_tell({std::string(host_closed_reason), true}, std::move(reason));
}

std::optional<proto::HostToViewer> resolutions_msg(Shared& shared) {
    std::uint32_t display_id = 0;
    {
        std::lock_guard lock(shared.displays_mutex);
        display_id = shared.displays.current;
    }
    // Empty until sizes have been stored. The two locks are taken one after the other, never
    // nested, so no lock order has to be kept.
    std::optional<std::vector<proto::Resolution>> sizes;
    {
        std::lock_guard lock(shared.resolutions_mutex);
        sizes = shared.resolutions;
    }
    if (!sizes || sizes->size() < min_resolution_choices) return std::nullopt;
    return proto::to_viewer::Resolutions{display_id, std::move(*sizes)};
}

void send_resolutions(Shared& shared) {
    std::shared_ptr<ViewerChannel> channel = viewer_channel(shared);
    // Checked first, so the application is not asked on behalf of a viewer that could not be sent
    // the answer yet.
    if (!channel || !channel->probed) return;
    if (!call_delegate("can_change_resolution", [&] { return shared.delegate->can_change_resolution(); }))
        return;
    if (auto message = resolutions_msg(shared)) channel->notify(std::move(*message));
}

}  // namespace ov::client
