/*
 * Spaces out key frame requests using the last asking time and a single held flag; a held request
 * is released only by take_due, once the time given by due is reached.
 */
#include "client/host/keyframe_answers.hpp"

namespace ov::client {

bool KeyframeAnswers::requested(Clock::time_point now, bool keyframe_pending) {
    if (held_) return false;
    if (!too_soon(now)) return ask(now);
    if (!keyframe_pending) held_ = true;
    return false;
}

std::optional<KeyframeAnswers::Clock::time_point> KeyframeAnswers::due() const {
    if (!held_) return std::nullopt;
    // Always set here: a request is held only after too_soon was true, which needs last_asked_.
    return *last_asked_ + min_gap;
}

bool KeyframeAnswers::take_due(Clock::time_point now, bool keyframe_pending) {
    if (!held_ || too_soon(now)) return false;
    held_ = false;
    return !keyframe_pending && ask(now);
}

bool KeyframeAnswers::ask(Clock::time_point now) {
    last_asked_ = now;
    return true;
}

}  // namespace ov::client
