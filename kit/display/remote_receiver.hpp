#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "kit/codec/video_decoder.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/frames/latency_stats.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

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
class RemoteReceiver {
public:
    static constexpr std::size_t kQueueLimit = 4;

    RemoteReceiver();
    // Frames still waiting are dropped; a frame being decoded finishes first.
    ~RemoteReceiver();

    RemoteReceiver(const RemoteReceiver&) = delete;
    RemoteReceiver& operator=(const RemoteReceiver&) = delete;

    // Statistics of the decoded frames and of the dropped ones.
    LatencyStats& stats() { return stats_; }

    // Each picture after it is recorded, on the receiver's queue. May be replaced at any time.
    void setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded);
    // Once per frame that could not be decoded, and once per overflow, on the
    // receiver's queue. May be replaced at any time.
    void setOnNeedKeyframe(std::function<void()> onNeedKeyframe);

    // Queues a frame for decoding and returns at once; never fails.
    void receive(const EncodedFrame& frame);

    // Waits until every frame received before has been handled, then forgets
    // the decoder's session and clears the statistics: the next frame must be
    // a keyframe. Not to be called from the receiver's callbacks.
    void reset();

private:
    void drain();
    void decodeOne(const EncodedFrame& frame);
    void needKeyframe();
    void deliver(const DecodedFrame& frame);
    // What became of an incoming frame and of the frames waiting.
    struct Admission {
        bool queued = false;  // `incoming` is to wait for the decoder
        std::size_t dropped = 0;
        bool askForKeyframe = false;
    };
    // With mutex_ held: makes room for one frame.
    Admission admit(const EncodedFrame& incoming);

    LatencyStats stats_;
    VideoDecoder decoder_;  // used on the queue only

    std::mutex mutex_;  // guards the fields below
    std::deque<EncodedFrame> waiting_;
    bool drainScheduled_ = false;
    bool droppingUntilKeyframe_ = false;
    std::function<void(const DecodedFrame&)> onDecoded_;
    std::function<void()> onNeedKeyframe_;

    SerialQueue queue_{"orvane.receive"};  // last: stopped before anything it uses goes
};

}  // namespace ov::kit
