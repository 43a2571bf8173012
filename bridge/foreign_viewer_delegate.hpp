/*
 * Lets engine code that knows only client::ViewerDelegate reach an object on the far side of the C
 * interface. An event arrives as a virtual call with C++ values; its counterpart of the same name
 * in ViewerDelegateVTable takes scalars directly and everything else as ByteBuffers. The one piece
 * of state is the integer that names the application's object, so the table has to be registered
 * before the first event.
 */
#pragma once

#include <cstdint>

#include "client/viewer/viewer_delegate.hpp"

namespace ov::bridge {

// The engine's ViewerDelegate for a delegate that lives in the application:
// every method calls its entry of the registered table with the callback
// handle, and the last reference going calls the table's free entry once.
class ForeignViewerDelegate final : public client::ViewerDelegate {
public:
    explicit ForeignViewerDelegate(std::uint64_t handle) : handle_(handle) {}
    ~ForeignViewerDelegate() override;
    // A copy would carry the same handle, and its destructor would report that handle as freed a
    // second time.
    ForeignViewerDelegate(const ForeignViewerDelegate&) = delete;
    ForeignViewerDelegate& operator=(const ForeignViewerDelegate&) = delete;

    void on_status(const std::string& status) override;
    void on_connected(bool direct, const std::string& security_code) override;
    void on_frame(proto::VideoFrame frame) override;
    void on_rtt(double millis) override;
    void on_closed(const std::string& reason) override;
    void on_displays(const std::vector<proto::DisplayInfo>& displays, std::uint32_t current) override;
    void on_control_allowed(bool allowed) override;
    void on_clipboard(const std::string& text) override;
    void on_files_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                           std::uint64_t sent, std::uint64_t total) override;
    void on_files_finished(std::uint32_t sent, std::uint32_t count,
                           const std::optional<std::string>& error) override;
    void on_dir_listing(std::uint32_t request, const std::string& path,
                        const std::vector<proto::RemoteEntry>& entries,
                        const std::optional<std::string>& error) override;
    void on_download_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                              std::uint64_t received, std::uint64_t total) override;
    void on_download_finished(std::uint32_t received, std::uint32_t count, const std::string& folder,
                              const std::optional<std::string>& error) override;
    void on_audio(bool on, const std::optional<std::string>& error) override;

private:
    // Const, so the handle given back at the end is the one received, and events on several
    // threads can read it without a lock.
    const std::uint64_t handle_;
};

}  // namespace ov::bridge
