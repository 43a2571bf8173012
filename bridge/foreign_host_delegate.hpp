#pragma once

#include <cstdint>

#include "client/host/host_delegate.hpp"

namespace ov::bridge {

// The engine's HostDelegate for a delegate that lives in the application:
// every method calls its entry of the registered table with the callback
// handle, and the last reference going calls the table's free entry once.
class ForeignHostDelegate final : public client::HostDelegate {
public:
    explicit ForeignHostDelegate(std::uint64_t handle) : handle_(handle) {}
    ~ForeignHostDelegate() override;
    ForeignHostDelegate(const ForeignHostDelegate&) = delete;
    ForeignHostDelegate& operator=(const ForeignHostDelegate&) = delete;

    void on_registered(const std::string& remote_id) override;
    void on_incoming(const std::string& session_id, const std::string& user_id, bool unattended) override;
    void on_viewer_connected(const std::string& session_id, bool direct, const std::string& security_code,
                             const std::vector<proto::VideoCodec>& codecs) override;
    void on_viewer_disconnected(const std::string& session_id, const std::string& reason) override;
    void on_keyframe_requested() override;
    void on_error(const std::string& message) override;
    void on_disconnected(const std::string& reason) override;
    void on_input(const proto::InputEvent& event) override;
    void on_clipboard(const std::string& text) override;
    void on_select_display(std::uint32_t display_id) override;
    bool can_change_resolution() override;
    void on_set_resolution(std::uint32_t width, std::uint32_t height) override;
    std::optional<std::string> incoming_files_folder() override;
    void on_files_received(const std::string& folder, const std::vector<std::string>& names) override;
    std::optional<std::string> shared_files_root() override;
    void on_files_downloaded(const std::vector<std::string>& names) override;
    bool audio_allowed() override;
    void on_audio_sending(bool sending) override;

private:
    const std::uint64_t handle_;
};

}  // namespace ov::bridge
