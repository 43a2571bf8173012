/*
 * Bounds the viewer's input events and requested screen sizes, dropping those with unusable
 * numbers and pulling the rest into range.
 */
#include "client/host/input_filter.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <variant>

namespace ov::client {
namespace {

// Has to run before any clamping: std::clamp would hand a NaN back unchanged and turn an infinity
// into an ordinary bound.
bool all_finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

float unit(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

float scroll_step(float v) {
    return std::clamp(v, -max_scroll_delta, max_scroll_delta);
}

}  // namespace

std::optional<proto::InputEvent> filter_input(proto::InputEvent event) {
    namespace in = proto::input;
    if (auto* move = std::get_if<in::MouseMove>(&event)) {
        if (!all_finite({move->x, move->y})) return std::nullopt;
        move->x = unit(move->x);
        move->y = unit(move->y);
    } else if (auto* button = std::get_if<in::MouseButton>(&event)) {
        if (!all_finite({button->x, button->y})) return std::nullopt;
        button->x = unit(button->x);
        button->y = unit(button->y);
    } else if (auto* scroll = std::get_if<in::Scroll>(&event)) {
        if (!all_finite({scroll->dx, scroll->dy})) return std::nullopt;
        scroll->dx = scroll_step(scroll->dx);
        scroll->dy = scroll_step(scroll->dy);
    }
    // Event kinds other than the three above get here unchanged.
    return event;
}

std::optional<proto::Resolution> filter_resolution(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    // Each side is capped on its own, so the proportions can change: 20000 x 10000 becomes 16384 x
    // 10000.
    return proto::Resolution{std::min(width, max_resolution_side), std::min(height, max_resolution_side)};
}

}  // namespace ov::client
