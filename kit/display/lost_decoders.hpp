#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

namespace ov::kit {

// The decoders let go while a decode was still running in them, counted
// until that decode comes back, if it ever does. A decoder that never comes
// back keeps its thread, libavcodec's slice threads (at most
// VideoDecoder::kMaxSliceThreads) and its pictures for the rest of the
// process: the count is bounded, so that a host cannot pile them up, and
// while it is at the bound no decoder is made for any session that shares
// it. A decoder already made decodes on whatever the count, and never waits
// for another's decodes: past the bound, a session that still holds one may
// lose it too, but makes no other.
class LostDecoders {
public:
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

    // A decoder was let go with a decode running in it.
    void add();
    // That decode came back.
    void remove();

private:
    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::size_t count_ = 0;
};

}  // namespace ov::kit
