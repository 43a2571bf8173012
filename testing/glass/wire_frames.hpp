#pragma once

#include <cstdint>

#include "kit/frames/frame_records.hpp"
#include "proto/messages/types.hpp"

// Between the kit's encoded frames and the engine's, by way of the bridge's
// records as in the program.
namespace ov::testing {

// A frame from the host's encoder for the engine host's send_frame.
proto::VideoFrame wire_frame(const kit::EncodedFrame& frame);

// A frame the engine viewer delivered, for the viewer's decoder; all its
// kit time stamps are `received_at`. The frame's bytes move into the result.
kit::EncodedFrame kit_frame(proto::VideoFrame frame, std::uint64_t received_at);

}  // namespace ov::testing
