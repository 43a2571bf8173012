/*
 * Translates video frames and input actions between the kit's types and the bridge's records, in
 * both directions. videoFrame() and inputEvent() prepare values for the engine; encodedFrame() and
 * remoteInput() turn the engine's values back into the kit's. The functions keep no state, and
 * where the target type is narrower the value is clamped or rounded instead of wrapping.
 */
#include "bindings/kit_conversions.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "kit/frames/host_clock.hpp"

namespace ov::bindings {
namespace {

// Maps by name, not by cast, so the two enums may number their cases differently. kitButton() is
// the reverse and must change along with it.
MouseButton mouseButton(kit::RemoteInput::Button button) {
    switch (button) {
        case kit::RemoteInput::Button::left:
            return MouseButton::left;
        case kit::RemoteInput::Button::right:
            return MouseButton::right;
        case kit::RemoteInput::Button::middle:
            return MouseButton::middle;
    }
    // Reached only if the enum holds a value that is none of its cases; such a value counts as the
    // left button.
    return MouseButton::left;
}

kit::RemoteInput::Button kitButton(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return kit::RemoteInput::Button::left;
        case MouseButton::right:
            return kit::RemoteInput::Button::right;
        case MouseButton::middle:
            return kit::RemoteInput::Button::middle;
    }
    return kit::RemoteInput::Button::left;
}

// A size the encoder gave (never negative) as the bridge carries it.
std::uint32_t unsignedSize(std::int32_t size) {
    // Without the clamp, -1 would turn into 4294967295.
    return static_cast<std::uint32_t>(std::max(size, 0));
}

// A size from the peer as the kit holds it; a size no screen has is held at the largest the kit can hold.
std::int32_t signedSize(std::uint32_t size) {
    // 3000000000, for example, becomes 2147483647 instead of a negative number.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

VideoFrame videoFrame(const kit::EncodedFrame& frame) {
    VideoFrame converted;
    converted.sequence = frame.sequence;
    converted.keyframe = frame.isKeyframe;
    // Whatever is not hevc is passed on as h264, so a third codec would need its own case here and
    // in encodedFrame().
    converted.codec = frame.codec == kit::VideoCodec::hevc ? VideoCodec::hevc : VideoCodec::h264;
    converted.width = unsignedSize(frame.width);
    converted.height = unsignedSize(frame.height);
    // The frame is only borrowed, so the parameter sets and the data are copied and the result
    // does not depend on its lifetime.
    for (const auto& set : frame.parameterSets)
        converted.parameterSets.emplace_back(set.view().begin(), set.view().end());
    converted.data.assign(frame.data.view().begin(), frame.data.view().end());
    // The cast drops the fraction of a microsecond: 16.6667 ms gives 16666.
    converted.captureUs =
        static_cast<std::uint64_t>(kit::HostClock::milliseconds(0, frame.captureTime) * 1000.0);
    return converted;
}

kit::EncodedFrame encodedFrame(VideoFrame frame, std::uint64_t receivedAt) {
    kit::EncodedFrame converted;
    converted.codec = frame.codec == VideoCodec::hevc ? kit::VideoCodec::hevc : kit::VideoCodec::h264;
    converted.width = signedSize(frame.width);
    converted.height = signedSize(frame.height);
    converted.sequence = frame.sequence;
    converted.isKeyframe = frame.keyframe;
    // The loop variable is a non-const reference, so the move takes over the buffers of the
    // by-value parameter and copies no bytes.
    for (auto& set : frame.parameterSets) converted.parameterSets.emplace_back(std::move(set));
    converted.data = kit::SharedBytes(std::move(frame.data));
    // frame.captureUs is not carried over. The kit reads captureTime through HostClock, so
    // receivedAt has to be a time of that clock too.
    converted.captureTime = receivedAt;
    converted.arrivalTime = receivedAt;
    converted.encodedTime = receivedAt;
    return converted;
}

InputEvent inputEvent(const kit::RemoteInput& input) {
    return std::visit(
        [](const auto& action) -> InputEvent {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, kit::RemoteInput::Move>) {
                return InputEvent::mouseMove(static_cast<float>(action.x), static_cast<float>(action.y));
            } else if constexpr (std::is_same_v<Action, kit::RemoteInput::ButtonChange>) {
                // The click count is clamped before it is narrowed to one byte: 300 becomes 255
                // and -1 becomes 0, where a bare cast would turn 256 into 0.
                return InputEvent::mouseButton(
                    mouseButton(action.button), action.down, static_cast<float>(action.x),
                    static_cast<float>(action.y),
                    static_cast<std::uint8_t>(std::clamp<std::int64_t>(action.clicks, 0, 255)));
            } else if constexpr (std::is_same_v<Action, kit::RemoteInput::Scroll>) {
                return InputEvent::scroll(static_cast<float>(action.dx), static_cast<float>(action.dy));
            } else {
                // The last branch stands for the key action. A new kind of action would land here
                // and compile only if it also had hid and down.
                return InputEvent::key(action.hid, action.down);
            }
        },
        input.action);
}

// Needs no clamping, because each number goes to a type at least as wide. The visitor names its
// return type so that all branches agree on it.
kit::RemoteInput remoteInput(const InputEvent& event) {
    return std::visit(
        [](const auto& action) -> kit::RemoteInput {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, InputEvent::MouseMove>) {
                return kit::RemoteInput::move(action.x, action.y);
            } else if constexpr (std::is_same_v<Action, InputEvent::MouseButtonChange>) {
                return kit::RemoteInput::button(kitButton(action.button), action.down, action.x, action.y,
                                                action.clicks);
            } else if constexpr (std::is_same_v<Action, InputEvent::Scroll>) {
                return kit::RemoteInput::scroll(action.dx, action.dy);
            } else {
                return kit::RemoteInput::key(action.hid, action.down);
            }
        },
        event.action);
}

}  // namespace ov::bindings
