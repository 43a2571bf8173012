/*
 * Copies frames field by field between the kit's and the engine's types, with the bridge's record
 * as the middle step in both directions. Capture time travels in microseconds; the arrival time is
 * not part of the message and comes from the caller.
 */
#include "testing/glass/wire_frames.hpp"

#include <utility>

#include "bindings/kit_conversions.hpp"

namespace ov::testing {

proto::VideoFrame wire_frame(const kit::EncodedFrame& frame) {
    bindings::VideoFrame bridged = bindings::videoFrame(frame);
    proto::VideoFrame wire;
    wire.sequence = bridged.sequence;
    wire.keyframe = bridged.keyframe;
    // Two-way choice: any codec other than hevc goes out as H264.
    wire.codec =
        bridged.codec == bindings::VideoCodec::hevc ? proto::VideoCodec::Hevc : proto::VideoCodec::H264;
    wire.width = bridged.width;
    wire.height = bridged.height;
    // bridged is a local copy, so its buffers can be moved out.
    wire.parameter_sets = std::move(bridged.parameterSets);
    wire.data = std::move(bridged.data);
    wire.capture_us = bridged.captureUs;
    return wire;
}

// Taken by value: a caller that moves its frame in avoids copying the picture data.
kit::EncodedFrame kit_frame(proto::VideoFrame frame, std::uint64_t received_at) {
    bindings::VideoFrame bridged;
    bridged.sequence = frame.sequence;
    bridged.keyframe = frame.keyframe;
    bridged.codec =
        frame.codec == proto::VideoCodec::Hevc ? bindings::VideoCodec::hevc : bindings::VideoCodec::h264;
    bridged.width = frame.width;
    bridged.height = frame.height;
    bridged.parameterSets = std::move(frame.parameter_sets);
    bridged.data = std::move(frame.data);
    bridged.captureUs = frame.capture_us;
    return bindings::encodedFrame(std::move(bridged), received_at);
}

}  // namespace ov::testing
