#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kit/display/frame_decoder.hpp"
#include "kit/display/lost_decoders.hpp"

namespace ov::kit {

// A decoder on a thread of its own ("orvane.decoder") for one caller, which
// hands it one frame at a time and waits for each up to a time limit. The
// limit counts only while the caller could run: a pause of the whole program
// (stopped, or starved of the processor) is not a hang, and after one the
// limit counts afresh. A frame not decoded within its limit, or a wait
// interrupted, ends the caller's use of the worker; destroying the worker
// then lets its thread and its decoder go without waiting for them: they end
// on their own once the decode running comes back, if it ever does, and are
// counted in `lost` until then. A decode waits for nothing but itself: other
// workers sharing `lost`, slow or lost, never hold it.
// Whatever libavcodec does with a peer's stream, the caller never waits for
// it longer than it chose.
class DecodeWorker {
public:
    using Clock = std::chrono::steady_clock;

    // What came of one frame.
    struct Decoded {
        std::vector<DecodedFrame> pictures;
        // The decoder refused the frame (VideoCodecError).
        bool failed = false;
    };

    enum class Wait {
        done,         // the frame was decoded: its outcome is given
        overdue,      // the time limit passed first
        interrupted,  // interrupt() came first, or the worker was done with
    };

    DecodeWorker(std::unique_ptr<FrameDecoder> decoder, std::shared_ptr<LostDecoders> lost);
    // Returns at once: an idle thread ends with its decoder; one still
    // decoding is let go.
    ~DecodeWorker();

    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Hands `frame` to the decoder and waits as told above. After overdue or
    // interrupted, every later call returns interrupted at once.
    Wait decode(EncodedFrame frame, Clock::duration timeLimit, Decoded& decoded);

    // From any thread: the caller's wait, running or to come, ends at once.
    void interrupt();

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared, std::unique_ptr<FrameDecoder> decoder);

    // Held by the thread too: it outlives the worker when let go.
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace ov::kit
