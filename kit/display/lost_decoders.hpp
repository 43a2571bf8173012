#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ov::kit {

// The decoders let go while a decode was still running in them, counted
// until that decode comes back, if it ever does. A decoder that never comes
// back keeps its thread, libavcodec's slice threads (at most
// VideoDecoder::kMaxSliceThreads) and its pictures for the rest of the
// process: the count is bounded, so that a host cannot pile them up, and
// past the bound no further decoder is made. The bound holds for all the
// decoders that share the count, whatever their sessions: a decoder can only
// be lost while a decode runs in it, so a decode takes its turn first, and
// the decodes running and the decoders lost are never more than the bound.
class LostDecoders {
public:
    using Clock = std::chrono::steady_clock;

    // How many may be left in one run of the program.
    static constexpr std::size_t kProcessBound = 3;

    explicit LostDecoders(std::size_t bound) : bound_(bound) {}

    LostDecoders(const LostDecoders&) = delete;
    LostDecoders& operator=(const LostDecoders&) = delete;

    // The process's own count, bounded by kProcessBound.
    static std::shared_ptr<LostDecoders> ofProcess();

    // Whether another decoder may be made.
    bool hasRoom() const;
    std::size_t count() const;

    // What asking for a decode's turn gave.
    struct Turn {
        bool taken = false;
        // Fewer decoders than the bound are lost: a turn may come free.
        bool room = false;
        // Where `waitForChange` starts from.
        std::uint64_t changes = 0;
    };
    // Takes a turn to decode when the decodes running and the decoders lost
    // are fewer than the bound.
    Turn takeTurn();
    // The decode of a turn came back in a decoder not let go.
    void endTurn();
    // Waits until `until`, or until a turn ended, a lost decode came back or
    // `wake` ran since `changes` of a `takeTurn`.
    void waitForChange(std::uint64_t changes, Clock::time_point until) const;
    // Ends the waits for a change, as for one who stops waiting.
    void wake();

    // A decoder was let go with the decode of its turn running.
    void add();
    // That decode came back.
    void remove();

private:
    void changed();  // mutex_ held

    const std::size_t bound_;
    mutable std::mutex mutex_;
    mutable std::condition_variable change_;
    std::size_t count_ = 0;
    std::size_t running_ = 0;
    std::uint64_t changes_ = 0;
};

}  // namespace ov::kit
