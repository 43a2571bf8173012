#pragma once

namespace ov::kit::testing {

// The slice threads of a decoder whose every decode is awaited, with no time
// limit (the fuzzers'). libavcodec's HEVC row threads, four or more, may
// wait on one another for good over rows that do not decode, and a viewer's
// receiver ends such a decode by its time limit (see
// VideoDecoder::makeSession); with three, no decode ever waits so.
inline constexpr int kAwaitedSliceThreads = 3;

}  // namespace ov::kit::testing
