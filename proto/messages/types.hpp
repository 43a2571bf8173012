#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "proto/messages/debug.hpp"
#include "proto/messages/record.hpp"
#include "proto/messages/values.hpp"

namespace ov::proto {

enum class SessionMode : std::uint32_t { Attended, Unattended };
constexpr std::array<std::string_view, 2> wire_enum_names(SessionMode) {
    return {"Attended", "Unattended"};
}

// The signalling server's error codes.
enum class ErrorCode : std::uint32_t { InvalidToken, Offline, Rejected, Timeout, VersionMismatch, Internal };
constexpr std::array<std::string_view, 6> wire_enum_names(ErrorCode) {
    return {"InvalidToken", "Offline", "Rejected", "Timeout", "VersionMismatch", "Internal"};
}

enum class VideoCodec : std::uint32_t { Hevc, H264 };
constexpr std::array<std::string_view, 2> wire_enum_names(VideoCodec) {
    return {"Hevc", "H264"};
}

enum class MouseButton : std::uint32_t { Left, Right, Middle };
constexpr std::array<std::string_view, 3> wire_enum_names(MouseButton) {
    return {"Left", "Right", "Middle"};
}

// Why a host refuses or fails a file transfer or download. Value 2 is kept
// for compatibility and never produced.
enum class FileRefusal : std::uint32_t {
    Disabled,
    NoControl,
    Reserved,
    TooLarge,
    NoSpace,
    SaveFailed,
    Incomplete
};
constexpr std::array<std::string_view, 7> wire_enum_names(FileRefusal) {
    return {"Disabled", "NoControl", "Reserved", "TooLarge", "NoSpace", "SaveFailed", "Incomplete"};
}

// One encoded video frame.
struct VideoFrame {
    std::uint64_t sequence{};
    bool keyframe{};
    VideoCodec codec{};
    std::uint32_t width{};
    std::uint32_t height{};
    // The codec's parameter sets as raw units; sent with keyframes.
    std::vector<Bytes> parameter_sets;
    // The coded units, each preceded by its length as 4 bytes big-endian.
    Bytes data;
    // Capture time in microseconds on the host's clock.
    std::uint64_t capture_us{};
    OV_WIRE_RECORD(VideoFrame, sequence, keyframe, codec, width, height,
                   (parameter_sets, max_parameter_sets, max_parameter_set_bytes), (data, max_picture_bytes),
                   capture_us)
};

// One input event; positions are normalised to 0..1 of the remote screen.
namespace input {
struct MouseMove {
    float x{};
    float y{};
    OV_WIRE_RECORD(MouseMove, x, y)
};
struct MouseButton {
    proto::MouseButton button{};
    bool down{};
    float x{};
    float y{};
    std::uint8_t clicks{};
    OV_WIRE_RECORD(MouseButton, button, down, x, y, clicks)
};
struct Scroll {
    float dx{};
    float dy{};
    OV_WIRE_RECORD(Scroll, dx, dy)
};
struct Key {
    // USB HID usage code.
    std::uint16_t hid{};
    bool down{};
    OV_WIRE_RECORD(Key, hid, down)
};
}  // namespace input
using InputEvent = std::variant<input::MouseMove, input::MouseButton, input::Scroll, input::Key>;

// A display of the host, sizes in pixels.
struct DisplayInfo {
    std::uint32_t id{};
    std::string name;
    std::uint32_t width{};
    std::uint32_t height{};
    OV_WIRE_RECORD(DisplayInfo, id, (name, max_name_bytes), width, height)
};

// One screen size in pixels.
struct Resolution {
    std::uint32_t width{};
    std::uint32_t height{};
    OV_WIRE_RECORD(Resolution, width, height)
};

// One entry of a remote folder listing.
struct RemoteEntry {
    std::string name;
    bool dir{};
    std::uint64_t size{};
    // Seconds since 1970-01-01 UTC, 0 when unknown.
    std::uint64_t modified{};
    OV_WIRE_RECORD(RemoteEntry, (name, max_name_bytes), dir, size, modified)
};

}  // namespace ov::proto
