/*
 * Tracks which keys and buttons are down from the events sent, so that matching releases can be
 * built later. Each press adds an entry and each release removes it, while mouse events also
 * update the position those releases carry.
 */
#include "client/viewer/held_input.hpp"

#include <type_traits>
#include <variant>

namespace ov::client::viewer {

bool is_transition(const proto::InputEvent& event) {
    return std::holds_alternative<proto::input::Key>(event) ||
           std::holds_alternative<proto::input::MouseButton>(event);
}

void HeldInput::sent(const proto::InputEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, proto::input::MouseMove>) {
                x_ = e.x;
                y_ = e.y;
            } else if constexpr (std::is_same_v<E, proto::input::MouseButton>) {
                x_ = e.x;
                y_ = e.y;
                if (e.down) {
                    // A repeated press of the same button overwrites its click count; the count is
                    // kept for the release to repeat.
                    buttons_[e.button] = e.clicks;
                } else {
                    buttons_.erase(e.button);
                }
            } else if constexpr (std::is_same_v<E, proto::input::Key>) {
                if (e.down) {
                    keys_.insert(e.hid);
                } else {
                    keys_.erase(e.hid);
                }
            }
        },
        event);
}

std::vector<proto::InputEvent> HeldInput::release_all() {
    std::vector<proto::InputEvent> releases;
    // A button pressed with 2 clicks and then moved to (0.5, 0.5) is released at (0.5, 0.5) with 2
    // clicks.
    for (const auto& [button, clicks] : buttons_) {
        releases.emplace_back(proto::input::MouseButton{button, false, x_, y_, clicks});
    }
    for (const std::uint16_t hid : keys_) releases.emplace_back(proto::input::Key{hid, false});
    // Cleared so that a second call returns no releases.
    buttons_.clear();
    keys_.clear();
    return releases;
}

}  // namespace ov::client::viewer
