#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/delegates.hpp"
#include "bindings/records.hpp"

namespace ov::bindings {

// The methods of an engine viewer, as an interface.
class ViewerProtocol {
public:
    virtual ~ViewerProtocol() = default;

    virtual std::uint32_t audioPacketsReceived() = 0;
    // The request id that the matching onDirListing echoes.
    virtual std::uint32_t browse(std::string_view path) = 0;
    virtual std::optional<std::string> browseRootName() = 0;
    virtual bool canBrowse() = 0;
    virtual bool canPlayAudio() = 0;
    virtual bool canSetResolution() = 0;
    virtual void cancelDownload() = 0;
    virtual void cancelFiles() = 0;
    virtual void close() = 0;
    // Starts the connection; its progress arrives through the delegate. Throws CoreError.
    virtual void connect(const ServerInfo& server, std::string_view sessionToken, const Bytes& hostKey) = 0;
    virtual bool connectionLost() = 0;
    // Throws CoreError.
    virtual void download(const std::vector<std::string>& paths, std::string_view folder) = 0;
    // The 32-byte public key of the next connection's session key.
    virtual Bytes newSessionKey() = 0;
    virtual std::vector<Resolution> remoteResolutions() = 0;
    virtual void requestKeyframe() = 0;
    virtual void selectDisplay(std::uint32_t displayId) = 0;
    virtual void sendClipboard(std::string_view text) = 0;
    // Throws CoreError.
    virtual void sendFiles(const std::vector<std::string>& paths) = 0;
    virtual void sendInput(const InputEvent& event) = 0;
    virtual void setAudio(bool on) = 0;
    virtual void setForceRelay(bool force) = 0;
    virtual void setResolution(std::uint32_t width, std::uint32_t height) = 0;
    virtual void setSupportedCodecs(const std::vector<VideoCodec>& codecs) = 0;
};

// The application's handle on one engine viewer (one session). It owns one
// reference to the engine object and hands it back when it goes.
class Viewer : public ViewerProtocol {
public:
    struct NoPointer {};
    struct UnsafeFromRawPointer {
        void* pointer;
    };

    explicit Viewer(std::shared_ptr<ViewerDelegate> delegate);
    explicit Viewer(UnsafeFromRawPointer adopted) : pointer_(adopted.pointer) {}
    explicit Viewer(NoPointer) {}
    ~Viewer() override;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    void* clonePointer() const;

    std::uint32_t audioPacketsReceived() override;
    std::uint32_t browse(std::string_view path) override;
    std::optional<std::string> browseRootName() override;
    bool canBrowse() override;
    bool canPlayAudio() override;
    bool canSetResolution() override;
    void cancelDownload() override;
    void cancelFiles() override;
    void close() override;
    void connect(const ServerInfo& server, std::string_view sessionToken, const Bytes& hostKey) override;
    bool connectionLost() override;
    void download(const std::vector<std::string>& paths, std::string_view folder) override;
    Bytes newSessionKey() override;
    std::vector<Resolution> remoteResolutions() override;
    void requestKeyframe() override;
    void selectDisplay(std::uint32_t displayId) override;
    void sendClipboard(std::string_view text) override;
    void sendFiles(const std::vector<std::string>& paths) override;
    void sendInput(const InputEvent& event) override;
    void setAudio(bool on) override;
    void setForceRelay(bool force) override;
    void setResolution(std::uint32_t width, std::uint32_t height) override;
    void setSupportedCodecs(const std::vector<VideoCodec>& codecs) override;

private:
    void* pointer_ = nullptr;
};

}  // namespace ov::bindings
