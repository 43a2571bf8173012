#pragma once

#include <cstdint>

#include "bindings/records.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/input/remote_input.hpp"

// Between the kit's frames and input and the bridge's records.
namespace ov::bindings {

// A frame from the encoder, for Host::sendFrame. The capture time becomes
// microseconds of the host clock; the arrival and encoding times stay behind.
VideoFrame videoFrame(const kit::EncodedFrame& frame);

// A frame from the host, for the decoder: all three of its times are
// `receivedAt`, so that every latency the viewer measures starts at arrival.
// The frame's bytes move into the result.
kit::EncodedFrame encodedFrame(VideoFrame frame, std::uint64_t receivedAt);

// An input action of the remote-screen view, for Viewer::sendInput:
// coordinates rounded to the nearest float, clicks held to 0...255.
InputEvent inputEvent(const kit::RemoteInput& input);

// An input event from the viewer, for the injector; floats widened exactly.
kit::RemoteInput remoteInput(const InputEvent& event);

}  // namespace ov::bindings
