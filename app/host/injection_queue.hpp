#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "app/host/input_target.hpp"
#include "kit/input/remote_input.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::app {

// The viewer's input on its way to the input target, injected on a thread of
// its own in the order it came. Input is taken only from the feed let in (the
// bridge of the engine host that serves the viewer, while control is
// allowed). A pointer move is a position: one that arrives behind a move
// still waiting takes its place. A scroll that arrives behind a scroll still
// waiting is added to it, within the sane range of one scroll. So a target
// that stalls (a server grab of another client) keeps only the newest
// position of each run of moves and one scroll for each run of scrolls, and
// never loses a key or a button to them; a key, a button or a move between
// two scrolls keeps them apart, in their order. What waits is bounded: input
// that finds `capacity` records waiting is a flood the target cannot follow,
// and it is dropped with all that waits, in favour of a release of whatever
// is held, so that no key stays down for want of a key-up that was dropped.
//
// push() is called from engine threads; everything else from the main thread.
class InjectionQueue {
public:
    // Far more keys, buttons and runs of scrolls than a person makes in the
    // seconds of a stall; the X server takes each in well under a millisecond.
    static constexpr std::size_t capacity = 4096;

    explicit InjectionQueue(std::shared_ptr<InputTarget> target);
    // Stops (see stop()).
    ~InjectionQueue();

    InjectionQueue(const InjectionQueue&) = delete;
    InjectionQueue& operator=(const InjectionQueue&) = delete;

    // Queues `input` of `feed`; dropped unless that feed is let in.
    void push(std::uint64_t feed, kit::RemoteInput input);

    // Takes input of `feed` only from now on; 0 takes none.
    void letIn(std::uint64_t feed);
    // Takes no input any more, drops the input waiting and then releases
    // whatever is held. The record being injected, if any, ends first: once
    // this returns, no input given before it reaches the target.
    void cutOff();
    // Releases whatever is held once the input waiting has been injected.
    void release();
    // Positions refer to this display from the next record injected on.
    void setDisplayID(std::uint32_t id);
    // Drops what waits and takes nothing more; the record being injected
    // ends first, and the target is let go on this thread. Idempotent.
    void stop();

private:
    struct ReleaseAll {};
    using Step = std::variant<kit::RemoteInput, ReleaseAll>;

    // Puts `input`, a move, in the place of a move waiting last, or adds it,
    // a scroll, to a scroll waiting last; false when it joins nothing. With the lock held.
    bool joinsWaitingLocked(const kit::RemoteInput& input);
    // Adds `step` and starts the injection thread on it if it idles. With the lock held.
    bool addLocked(Step step);
    void schedule();
    // Injection thread: runs the steps until none waits.
    void drain();

    // Held while a step reaches the target, so that cutOff() can wait for it.
    std::mutex injecting_;
    std::mutex lock_;  // guards the members below, after `injecting_` when both are taken
    std::shared_ptr<InputTarget> target_;
    std::deque<Step> waiting_;
    std::optional<std::uint32_t> displayID_;
    std::uint64_t feed_ = 0;
    bool draining_ = false;
    kit::SerialQueue thread_{"orvane.inject"};  // last: stopped before what it uses goes
};

}  // namespace ov::app
