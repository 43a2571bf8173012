#pragma once

#include <chrono>
#include <optional>

namespace ov::client {

// When a session asks the application for a key frame on its viewer's
// behalf: at most once per `min_gap`, since each one costs the host a whole
// picture. A request that comes sooner is held and answered once the gap has
// passed, so a viewer that lost a key frame still gets one; a request while
// one is held, or while a key frame asked for within the gap is still to be
// sent, adds nothing. A key frame still unsent a whole gap after it was asked
// for may never come, so the next request then asks again.
class KeyframeAnswers {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration min_gap = std::chrono::seconds(1);

    // The viewer asked at `now`; `keyframe_pending`: the host still waits to
    // send a key frame. True when the application is to be asked now.
    bool requested(Clock::time_point now, bool keyframe_pending);

    // When a held request is to be answered; none while none is held.
    std::optional<Clock::time_point> due() const;

    // Answers a held request whose time has come: true when the application
    // is to be asked now. A key frame asked for since the request was held
    // serves it instead.
    bool take_due(Clock::time_point now, bool keyframe_pending);

private:
    // Whether an answer at `now` would follow the last one too soon.
    bool too_soon(Clock::time_point now) const { return last_asked_ && now < *last_asked_ + min_gap; }

    bool ask(Clock::time_point now);

    std::optional<Clock::time_point> last_asked_;
    bool held_ = false;
};

}  // namespace ov::client
