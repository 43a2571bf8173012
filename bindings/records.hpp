#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The values that cross between the application and the engine. Plain values:
// every field is public, copies are deep, equality is field by field (floats
// compare as numbers, so 0.0 equals -0.0 and a NaN equals nothing).
namespace ov::bindings {

using Bytes = std::vector<std::uint8_t>;

enum class VideoCodec : std::int32_t { hevc = 1, h264 = 2 };

enum class MouseButton : std::int32_t { left = 1, right = 2, middle = 3 };

// One display of the host.
struct DisplayInfo {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const DisplayInfo&) const = default;
};

// An X25519 key pair: 32 secret bytes and their 32-byte public key.
struct IdentityKey {
    Bytes secret;
    Bytes publicKey;
    bool operator==(const IdentityKey&) const = default;
};

// One network interface of this machine, for wake-on-LAN.
struct NetworkCard {
    std::string mac;
    std::string ipv4;
    std::uint8_t prefix = 0;
    bool wired = false;
    bool operator==(const NetworkCard&) const = default;
};

struct NetworkInfo {
    NetworkInfo() = default;
    explicit NetworkInfo(std::vector<NetworkCard> cards, std::optional<std::string> gatewayMac = std::nullopt)
        : cards(std::move(cards)), gatewayMac(std::move(gatewayMac)) {}

    std::vector<NetworkCard> cards;
    std::optional<std::string> gatewayMac;
    bool operator==(const NetworkInfo&) const = default;
};

// One entry of a listing of the host's shared folder.
struct RemoteEntry {
    std::string name;
    bool dir = false;
    std::uint64_t size = 0;
    // Seconds since 1970; 0 when unknown.
    std::uint64_t modified = 0;
    bool operator==(const RemoteEntry&) const = default;
};

struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Resolution&) const = default;
};

// Where the signalling and relay server listens, and the SHA-256 of its certificate in hex.
struct ServerInfo {
    std::string host;
    std::uint16_t port = 0;
    std::string certSha256;
    bool operator==(const ServerInfo&) const = default;
};

// One encoded access unit.
struct VideoFrame {
    std::uint64_t sequence = 0;
    bool keyframe = false;
    VideoCodec codec = VideoCodec::hevc;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Parameter-set NAL units without length prefixes; key frames only.
    std::vector<Bytes> parameterSets;
    // NAL units, each preceded by its 4-byte big-endian length.
    Bytes data;
    std::uint64_t captureUs = 0;
    bool operator==(const VideoFrame&) const = default;
};

// One input event from the viewer to the host; coordinates are fractions
// 0..1 of the remote screen from its top-left corner.
struct InputEvent {
    struct MouseMove {
        float x = 0;
        float y = 0;
        bool operator==(const MouseMove&) const = default;
    };
    struct MouseButtonChange {
        MouseButton button = MouseButton::left;
        bool down = false;
        float x = 0;
        float y = 0;
        std::uint8_t clicks = 0;
        bool operator==(const MouseButtonChange&) const = default;
    };
    struct Scroll {
        float dx = 0;
        float dy = 0;
        bool operator==(const Scroll&) const = default;
    };
    struct Key {
        std::uint16_t hid = 0;
        bool down = false;
        bool operator==(const Key&) const = default;
    };

    // In case-index order: mouseMove 1, mouseButton 2, scroll 3, key 4.
    std::variant<MouseMove, MouseButtonChange, Scroll, Key> action;

    static InputEvent mouseMove(float x, float y) { return {MouseMove{x, y}}; }
    static InputEvent mouseButton(MouseButton button, bool down, float x, float y, std::uint8_t clicks) {
        return {MouseButtonChange{button, down, x, y, clicks}};
    }
    static InputEvent scroll(float dx, float dy) { return {Scroll{dx, dy}}; }
    static InputEvent key(std::uint16_t hid, bool down) { return {Key{hid, down}}; }

    bool operator==(const InputEvent&) const = default;
};

// The engine's declared error.
class CoreError : public std::exception {
public:
    enum class Case : std::int32_t { InvalidArgument = 1, Network = 2 };

    CoreError(Case kind, std::string message);
    static CoreError invalidArgument(std::string message) {
        return {Case::InvalidArgument, std::move(message)};
    }
    static CoreError network(std::string message) { return {Case::Network, std::move(message)}; }

    Case kind() const { return kind_; }
    // The engine's text; what a user is shown.
    const std::string& message() const { return message_; }
    // The debug form: OrvaneCore.CoreError.Network(message: "...").
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const CoreError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    Case kind_;
    std::string message_;
    std::string description_;
};

}  // namespace ov::bindings

// Equal values hash alike (the hash of 0.0 is that of -0.0).
#define OV_BINDINGS_DECLARE_HASH(Type)                                    \
    template <>                                                           \
    struct std::hash<ov::bindings::Type> {                                \
        std::size_t operator()(const ov::bindings::Type&) const noexcept; \
    };
OV_BINDINGS_DECLARE_HASH(DisplayInfo)
OV_BINDINGS_DECLARE_HASH(IdentityKey)
OV_BINDINGS_DECLARE_HASH(NetworkCard)
OV_BINDINGS_DECLARE_HASH(NetworkInfo)
OV_BINDINGS_DECLARE_HASH(RemoteEntry)
OV_BINDINGS_DECLARE_HASH(Resolution)
OV_BINDINGS_DECLARE_HASH(ServerInfo)
OV_BINDINGS_DECLARE_HASH(VideoFrame)
OV_BINDINGS_DECLARE_HASH(InputEvent)
OV_BINDINGS_DECLARE_HASH(CoreError)
#undef OV_BINDINGS_DECLARE_HASH
