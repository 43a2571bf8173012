#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "bindings/delegates.hpp"
#include "bindings/records.hpp"

namespace ov::bindings {

// The methods of an engine host, as an interface.
class HostProtocol {
public:
    virtual ~HostProtocol() = default;

    virtual void accept(std::string_view sessionId) = 0;
    virtual void disconnectViewer(std::string_view reason) = 0;
    virtual bool hasViewer() = 0;
    // Interleaved samples.
    virtual void pushAudio(std::span<const float> samples, std::uint32_t sampleRate,
                           std::uint32_t channels) = 0;
    virtual void reject(std::string_view sessionId, std::string_view reason) = 0;
    virtual void sendClipboard(std::string_view text) = 0;
    // False when the frame was not queued for the viewer (it is then lost).
    virtual bool sendFrame(const VideoFrame& frame) = 0;
    virtual void setControlAllowed(bool allowed) = 0;
    virtual void setDisplays(const std::vector<DisplayInfo>& displays, std::uint32_t current) = 0;
    virtual void setResolutions(const std::vector<Resolution>& sizes) = 0;
    // Registers with the server; returns once it confirmed. Throws CoreError.
    virtual void start(const ServerInfo& server, std::string_view deviceToken, const Bytes& identitySecret,
                       const std::vector<Bytes>& apiKeys, std::string_view issuer) = 0;
    virtual void stop() = 0;
};

// The application's handle on one engine host. It owns one reference to the
// engine object and hands it back when it goes; the engine host stops when
// its last reference goes.
class Host : public HostProtocol {
public:
    // Selects a Host without an engine object, for subclasses that override every method.
    struct NoPointer {};
    // An engine host pointer together with the one reference it carries.
    struct UnsafeFromRawPointer {
        void* pointer;
    };

    // A new, stopped engine host that reports to `delegate`.
    explicit Host(std::shared_ptr<HostDelegate> delegate);
    explicit Host(UnsafeFromRawPointer adopted) : pointer_(adopted.pointer) {}
    explicit Host(NoPointer) {}
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A new reference to the engine object, for a call that consumes it.
    void* clonePointer() const;

    void accept(std::string_view sessionId) override;
    void disconnectViewer(std::string_view reason) override;
    bool hasViewer() override;
    void pushAudio(std::span<const float> samples, std::uint32_t sampleRate, std::uint32_t channels) override;
    void reject(std::string_view sessionId, std::string_view reason) override;
    void sendClipboard(std::string_view text) override;
    bool sendFrame(const VideoFrame& frame) override;
    void setControlAllowed(bool allowed) override;
    void setDisplays(const std::vector<DisplayInfo>& displays, std::uint32_t current) override;
    void setResolutions(const std::vector<Resolution>& sizes) override;
    void start(const ServerInfo& server, std::string_view deviceToken, const Bytes& identitySecret,
               const std::vector<Bytes>& apiKeys, std::string_view issuer) override;
    void stop() override;

private:
    void* pointer_ = nullptr;
};

}  // namespace ov::bindings
