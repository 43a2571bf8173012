/*
 * Routes each message of an established session to the overload of on for its type, which calls
 * the delegate through notify, changes the session flags, or does both. A close is taken out
 * before that dispatch and returned as the end reason. Listings and audio states are first
 * compared with what the viewer asked for, and can be dropped there.
 */
#include "client/viewer/host_messages.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "client/viewer/delegate_events.hpp"
#include "client/viewer/process_clock.hpp"

namespace ov::client::viewer {

namespace to_viewer = proto::to_viewer;

// An empty reason still counts as a close, because the optional holds a value. A message type with
// no overload of its own falls to the empty template in the class and is ignored without an error.
std::optional<std::string> HostMessages::handle(proto::HostToViewer message) {
    if (auto* closed = std::get_if<to_viewer::Closed>(&message)) return std::move(closed->reason);
    std::visit([this](auto& m) { on(std::move(m)); }, message);
    return std::nullopt;
}

void HostMessages::on(to_viewer::Frame message) {
    notify(delegate_, "on_frame", &ViewerDelegate::on_frame, std::move(message.frame));
}

void HostMessages::on(to_viewer::Echo message) {
    // The probe's stamp is a fixed marker, so its echo must return before the round-trip
    // calculation.
    if (message.time_us == proto::to_host::Ping::file_probe) {
        // A host that echoes the probe does not know it.
        flags_.host_needs_update.store(true);
        return;
    }
    const double millis = round_trip_millis(message.time_us, micros_since_process_start());
    notify(delegate_, "on_rtt", &ViewerDelegate::on_rtt, millis);
}

void HostMessages::on(to_viewer::Displays message) {
    notify(delegate_, "on_displays", &ViewerDelegate::on_displays, message.displays, message.current);
}

void HostMessages::on(to_viewer::ControlAllowed message) {
    notify(delegate_, "on_control_allowed", &ViewerDelegate::on_control_allowed, message.allowed);
}

void HostMessages::on(to_viewer::Clipboard message) {
    notify(delegate_, "on_clipboard", &ViewerDelegate::on_clipboard, message.text);
}

void HostMessages::on(to_viewer::ResolutionAllowed) {
    flags_.can_set_resolution.store(true);
}

void HostMessages::on(to_viewer::SharedRoot message) {
    flags_.share_root.set(std::move(message.name));
}

void HostMessages::on(to_viewer::Listing message) {
    const std::optional<std::uint64_t> asked = flags_.asked_listings.with(
        [&](AskedListings& listings) { return listings.answer(message.req, message.path); });
    // A listing that matches no request is neither remembered nor shown. Sizes are recorded before
    // the delegate hears of the listing, so they are in place for a download that follows from it.
    if (!asked) return;
    flags_.sizes.with([&](RememberedSizes& sizes) { sizes.remember(message.path, message.entries, *asked); });
    notify(delegate_, "on_dir_listing", &ViewerDelegate::on_dir_listing, message.req, message.path,
           message.entries, message.error);
}

void HostMessages::on(to_viewer::AudioAllowed) {
    flags_.audio_allowed.store(true);
}

void HostMessages::on(to_viewer::AudioState message) {
    // A stale answer to an earlier wish, unless it reports a failure.
    if (flags_.audio_on.load() != message.on && !message.message) return;
    // Off clears the wish as well as the playback, so a failure reported while audio is wanted
    // leaves both off. On changes no flag here.
    if (!message.on) {
        flags_.audio_on.store(false);
        flags_.stop_playback();
    }
    notify(delegate_, "on_audio", &ViewerDelegate::on_audio, message.on, message.message);
}

void HostMessages::on(to_viewer::AudioPacket message) {
    // Counts each packet that arrives, even with no playback open or when decoding fails.
    flags_.audio_packets.fetch_add(1);
    flags_.playback.with([&](std::optional<audio::Playback>& playback) {
        // A packet that does not decode is lost like one that never came.
        if (playback) (void)playback->packet(message.seq, message.data);
    });
}

void HostMessages::on(to_viewer::Resolutions message) {
    std::vector<proto::Resolution> kept;
    for (const proto::Resolution& size : message.sizes) {
        // Only usable sizes count towards the bound, since empty ones are never added to kept. The
        // new list replaces the earlier one, even when nothing is left in it.
        if (kept.size() == SessionFlags::max_resolutions) break;
        if (size.width != 0 && size.height != 0) kept.push_back(size);
    }
    flags_.resolutions.set(std::move(kept));
}

}  // namespace ov::client::viewer
