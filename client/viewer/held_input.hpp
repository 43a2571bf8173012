#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "proto/messages/types.hpp"

namespace ov::client::viewer {

// True for a key or mouse-button transition, the events whose loss could
// leave a key or button held on the host.
bool is_transition(const proto::InputEvent& event);

// The keys and mouse buttons the host holds down after the input events the
// viewer has sent, and where the pointer last was.
class HeldInput {
public:
    // Notes an event that went into the queue to the host.
    void sent(const proto::InputEvent& event);

    // A release for every key and button held, in a fixed order (buttons
    // first, at the last pointer position), after which nothing counts as held.
    std::vector<proto::InputEvent> release_all();

    bool empty() const { return keys_.empty() && buttons_.empty(); }

private:
    std::set<std::uint16_t> keys_;
    std::map<proto::MouseButton, std::uint8_t> buttons_;  // button -> clicks of its press
    float x_ = 0;
    float y_ = 0;
};

}  // namespace ov::client::viewer
