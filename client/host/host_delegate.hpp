#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/messages/types.hpp"

namespace ov::client {

// How the host engine reports to the application and asks it for settings.
// Every call is synchronous on the engine thread that makes it; the engine
// relies on each call returning normally.
class HostDelegate {
public:
    virtual ~HostDelegate() = default;

    // The server registered this host under `remote_id`.
    virtual void on_registered(const std::string& remote_id) = 0;
    // A verified session waits for the application's accept or reject.
    virtual void on_incoming(const std::string& session_id, const std::string& user_id, bool unattended) = 0;
    virtual void on_viewer_connected(const std::string& session_id, bool direct,
                                     const std::string& security_code,
                                     const std::vector<proto::VideoCodec>& codecs) = 0;
    virtual void on_viewer_disconnected(const std::string& session_id, const std::string& reason) = 0;
    // The encoder should emit a key frame next.
    virtual void on_keyframe_requested() = 0;
    virtual void on_error(const std::string& message) = 0;
    // The run's server link ended; the run receives no more sessions.
    virtual void on_disconnected(const std::string& reason) = 0;
    // The viewer's input, clipboard text and screen size come only while
    // control is allowed, and `Host::set_control_allowed` waits for a call
    // of them under way: they must not wait for a thread that turns control
    // on or off.
    virtual void on_input(const proto::InputEvent& event) = 0;
    virtual void on_clipboard(const std::string& text) = 0;
    virtual void on_select_display(std::uint32_t display_id) = 0;
    virtual bool can_change_resolution() = 0;
    virtual void on_set_resolution(std::uint32_t width, std::uint32_t height) = 0;
    // None or blank: receiving files is off.
    virtual std::optional<std::string> incoming_files_folder() = 0;
    virtual void on_files_received(const std::string& folder, const std::vector<std::string>& names) = 0;
    // None or blank: sharing is off.
    virtual std::optional<std::string> shared_files_root() = 0;
    virtual void on_files_downloaded(const std::vector<std::string>& names) = 0;
    virtual bool audio_allowed() = 0;
    virtual void on_audio_sending(bool sending) = 0;
};

}  // namespace ov::client
