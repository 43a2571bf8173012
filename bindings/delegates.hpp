/*
 * Declares the callbacks that the application implements and the entries in callback_entry.hpp
 * invoke. DelegateConverter registers an implementation in its interface's handle map, which
 * shares ownership until the engine frees the handle. An entry looks the handle up, converts the C
 * arguments, calls the method and, where there is a result, writes it to the engine's out slot. An
 * exception that gets out of a method is caught there and becomes status code 2.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/records.hpp"

// What the engine reports to the application. Every method is called
// synchronously on the engine thread that raises it; the engine waits until it
// returns. None may throw.
namespace ov::bindings {

class HostDelegate {
public:
    // The last reference may be dropped by the handle's free or at the end of a running call, so
    // the destructor can run on an engine thread.
    virtual ~HostDelegate() = default;

    // Arguments come by value, moved from objects converted for this one call, so an override may
    // keep them or move them on.
    virtual void onRegistered(std::string remoteId) = 0;
    virtual void onIncoming(std::string sessionId, std::string userId, bool unattended) = 0;
    virtual void onViewerConnected(std::string sessionId, bool direct, std::string securityCode,
                                   std::vector<VideoCodec> codecs) = 0;
    virtual void onViewerDisconnected(std::string sessionId, std::string reason) = 0;
    virtual void onKeyframeRequested() = 0;
    virtual void onError(std::string message) = 0;
    virtual void onDisconnected(std::string reason) = 0;
    virtual void onInput(InputEvent event) = 0;
    virtual void onClipboard(std::string text) = 0;
    virtual void onSelectDisplay(std::uint32_t displayId) = 0;
    // The entry writes the out slot only after a normal return, so a throwing override gives the
    // engine no answer.
    virtual bool canChangeResolution() = 0;
    virtual void onSetResolution(std::uint32_t width, std::uint32_t height) = 0;
    // The string is lowered into an engine buffer after the return; nullopt is a different answer
    // from an empty string.
    virtual std::optional<std::string> incomingFilesFolder() = 0;
    virtual void onFilesReceived(std::string folder, std::vector<std::string> names) = 0;
    virtual std::optional<std::string> sharedFilesRoot() = 0;
    virtual void onFilesDownloaded(std::vector<std::string> names) = 0;
    virtual bool audioAllowed() = 0;
    virtual void onAudioSending(bool sending) = 0;
};

class ViewerDelegate {
public:
    virtual ~ViewerDelegate() = default;

    virtual void onStatus(std::string status) = 0;
    virtual void onConnected(bool direct, std::string securityCode) = 0;
    virtual void onFrame(VideoFrame frame) = 0;
    virtual void onRtt(double milliseconds) = 0;
    virtual void onClosed(std::string reason) = 0;
    virtual void onDisplays(std::vector<DisplayInfo> displays, std::uint32_t current) = 0;
    virtual void onControlAllowed(bool allowed) = 0;
    virtual void onClipboard(std::string text) = 0;
    virtual void onFilesProgress(std::string name, std::uint32_t index, std::uint32_t count,
                                 std::uint64_t sent, std::uint64_t total) = 0;
    virtual void onFilesFinished(std::uint32_t sent, std::uint32_t count,
                                 std::optional<std::string> error) = 0;
    virtual void onDirListing(std::uint32_t req, std::string path, std::vector<RemoteEntry> entries,
                              std::optional<std::string> error) = 0;
    virtual void onDownloadProgress(std::string name, std::uint32_t index, std::uint32_t count,
                                    std::uint64_t received, std::uint64_t total) = 0;
    virtual void onDownloadFinished(std::uint32_t received, std::uint32_t count, std::string folder,
                                    std::optional<std::string> error) = 0;
    virtual void onAudio(bool on, std::optional<std::string> error) = 0;
};

}  // namespace ov::bindings
