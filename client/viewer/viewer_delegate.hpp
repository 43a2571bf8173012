#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/messages/types.hpp"

namespace ov::client {

// How an engine viewer reports to its owner, in the order of the callback
// table. Every call is synchronous on the engine thread that makes it: the
// engine goes on once the call has returned. A call may arrive before the
// operation that caused it has returned to its caller.
class ViewerDelegate {
public:
    virtual ~ViewerDelegate() = default;

    // Progress of a connection attempt, as a text for the user.
    virtual void on_status(const std::string& status) = 0;
    // The first message of the host arrived; `security_code` is the code both users compare.
    virtual void on_connected(bool direct, const std::string& security_code) = 0;
    virtual void on_frame(proto::VideoFrame frame) = 0;
    virtual void on_rtt(double millis) = 0;
    // The connection ended; called once per connection whose task was not aborted.
    virtual void on_closed(const std::string& reason) = 0;
    virtual void on_displays(const std::vector<proto::DisplayInfo>& displays, std::uint32_t current) = 0;
    virtual void on_control_allowed(bool allowed) = 0;
    virtual void on_clipboard(const std::string& text) = 0;
    virtual void on_files_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                                   std::uint64_t sent, std::uint64_t total) = 0;
    virtual void on_files_finished(std::uint32_t sent, std::uint32_t count,
                                   const std::optional<std::string>& error) = 0;
    virtual void on_dir_listing(std::uint32_t request, const std::string& path,
                                const std::vector<proto::RemoteEntry>& entries,
                                const std::optional<std::string>& error) = 0;
    virtual void on_download_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                                      std::uint64_t received, std::uint64_t total) = 0;
    virtual void on_download_finished(std::uint32_t received, std::uint32_t count, const std::string& folder,
                                      const std::optional<std::string>& error) = 0;
    virtual void on_audio(bool on, const std::optional<std::string>& error) = 0;
};

}  // namespace ov::client
