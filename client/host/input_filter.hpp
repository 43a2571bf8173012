#pragma once

#include <cstdint>
#include <optional>

#include "proto/messages/types.hpp"

// What the host takes from the viewer's input and screen-size requests
// before the application sees them.
namespace ov::client {

// The largest scroll step, either way, passed on in one event.
inline constexpr float max_scroll_delta = 10000.0F;
// The largest width or height passed on in a resolution request.
inline constexpr std::uint32_t max_resolution_side = 16384;

// The event as the application may use it: none when a number in it is not
// finite; positions clamped to 0..1, scroll steps to ±`max_scroll_delta`.
std::optional<proto::InputEvent> filter_input(proto::InputEvent event);

// The size the application is asked for: none when either side is 0, each
// side lowered to `max_resolution_side` when larger.
std::optional<proto::Resolution> filter_resolution(std::uint32_t width, std::uint32_t height);

}  // namespace ov::client
