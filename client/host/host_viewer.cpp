// The `Host` operations that feed the attached viewer: video, displays,
// resolutions, clipboard, the end of its session, and system audio.
#include "client/host/host.hpp"
#include "client/host/viewer_feed.hpp"

namespace ov::client {

bool Host::send_frame(proto::VideoFrame frame) {
    auto run = current();
    return run && client::send_frame(*run, std::move(frame));
}

void Host::set_displays(std::vector<proto::DisplayInfo> displays, std::uint32_t current_display) {
    if (auto run = current()) client::set_displays(*run, std::move(displays), current_display);
}

void Host::set_resolutions(std::vector<proto::Resolution> sizes) {
    if (auto run = current()) client::set_resolutions(*run, std::move(sizes));
}

void Host::send_clipboard(std::string text) {
    if (auto run = current()) client::send_clipboard(*run, std::move(text));
}

void Host::disconnect_viewer(std::string reason) {
    if (auto run = current()) client::disconnect_viewer(*run, std::move(reason));
}

void Host::push_audio(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels) {
    if (auto run = current()) run->audio_out.push(samples, rate, channels);
}

}  // namespace ov::client
