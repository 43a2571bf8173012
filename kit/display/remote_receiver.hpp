#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "kit/display/frame_decoder.hpp"
#include "kit/display/lost_decoders.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/frames/latency_stats.hpp"

namespace ov::kit {

// How a receiver decodes: the decoders it makes, how long a frame may take,
// and the count of decoders let go that bounds how many it may make.
struct ReceiverDecoding {
    // A frame of our hosts decodes in a few tens of milliseconds at 5K; a
    // decode that has not come back within this time is taken as one that
    // never will. The time counts while the receiver could run: after a
    // pause of the whole program it counts afresh (DecodeWorker).
    static constexpr std::chrono::seconds kTimeLimit{4};

    FrameDecoderFactory makeDecoder = makeVideoDecoder;
    std::chrono::milliseconds timeLimit = kTimeLimit;
    std::shared_ptr<LostDecoders> lost = LostDecoders::ofProcess();
};

// The viewer's side of the video path: takes the compressed frames the
// engine delivers, decodes them one after another on its own queue
// ("orvane.receive"), records each picture in its statistics and hands it
// on. Whenever a frame cannot be decoded it asks its owner for a keyframe.
//
// At most kQueueLimit frames wait for the decoder. When one more arrives,
// the waiting delta frames are dropped and counted, later delta frames are
// dropped too until a keyframe comes (they would refer to dropped pictures),
// and the owner is asked once for that keyframe: a slow decoder never piles
// up frames, and the picture catches up with the sender.
//
// The decoder runs on a DecodeWorker, which the queue waits for no longer
// than the decoding's time limit. A frame not decoded by then stops the
// receiver: its decoder is let go without anyone waiting for it (and
// counted among the lost decoders), the frames waiting and every later one
// are dropped, and the owner is told once, until reset(). A receiver that
// needs a decoder when no more may be made stops the same way; one that
// holds its decoder decodes on, whatever the other receivers' decoders do.
class RemoteReceiver {
public:
    static constexpr std::size_t kQueueLimit = 4;

    // Why a receiver stopped decoding.
    enum class Stop {
        decoderStuck,         // a frame was not decoded within the time limit
        tooManyLostDecoders,  // the lost decoders leave no room for another
    };

    explicit RemoteReceiver(ReceiverDecoding decoding = {});
    // Returns at once: frames still waiting are dropped, and a frame being
    // decoded is not waited for (its decoder is let go). May run in one of
    // the receiver's own callbacks: what the queue still runs then ends with
    // it.
    ~RemoteReceiver();

    RemoteReceiver(const RemoteReceiver&) = delete;
    RemoteReceiver& operator=(const RemoteReceiver&) = delete;

    // Statistics of the decoded frames and of the dropped ones.
    LatencyStats& stats();

    // Each picture after it is recorded, on the receiver's queue. May be replaced at any time.
    void setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded);
    // Once per frame that could not be decoded, and once per overflow, on the
    // receiver's queue. May be replaced at any time.
    void setOnNeedKeyframe(std::function<void()> onNeedKeyframe);
    // Once when the receiver stops decoding, on the receiver's queue. May be
    // replaced at any time.
    void setOnStopped(std::function<void(Stop)> onStopped);

    // Queues a frame for decoding and returns at once; never fails. A
    // stopped receiver drops it.
    void receive(const EncodedFrame& frame);

    // Starts afresh for a new session and returns at once: the frames
    // waiting are dropped, a frame being decoded is not waited for, the
    // decoder is let go with its session and the statistics are cleared. The
    // next frame must be a keyframe, and a stopped receiver decodes again.
    // Not to be called from the receiver's callbacks.
    void reset();

private:
    class Core;
    // Held by every closure queued too: a callback may let the receiver go
    // (its last owner with it) on the queue, while the closure that called
    // it goes on.
    std::shared_ptr<Core> core_;
};

}  // namespace ov::kit
