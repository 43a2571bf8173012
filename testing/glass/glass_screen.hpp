#pragma once

#include <QSize>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "kit/display/frame_sink.hpp"
#include "kit/display/remote_receiver.hpp"
#include "proto/messages/types.hpp"

class QObject;

namespace ov::testing {

// One picture the viewer painted, with the instants of its way there, all
// in nanoseconds of CLOCK_MONOTONIC (the host's clock too, on one machine).
struct PaintedFrame {
    std::uint64_t sequence = 0;
    // The frame number read from the decoded picture, when it shows one.
    std::optional<std::uint32_t> number;
    std::uint64_t captured = 0;  // the host's capture instant, as the frame carries it
    std::uint64_t arrived = 0;   // the engine viewer delivered the frame
    std::uint64_t decoded = 0;
    std::uint64_t painted = 0;  // the display sink finished painting it
};

// The viewer's screen: frames from the engine viewer are decoded by the
// kit's receiver and shown full screen by the kit's display sink, as in the
// program; each picture painted is reported with its instants. Lives on the
// GUI thread of a QApplication.
class GlassScreen {
public:
    // `on_painted` runs on the GUI thread; `on_need_keyframe` and
    // `on_decoded` (each decoded picture, with what is known of it so far)
    // on the receiver's queue.
    GlassScreen(std::function<void(const PaintedFrame&)> on_painted, std::function<void()> on_need_keyframe,
                std::function<void(const kit::DecodedFrame&, const PaintedFrame&)> on_decoded = {});
    ~GlassScreen();

    GlassScreen(const GlassScreen&) = delete;
    GlassScreen& operator=(const GlassScreen&) = delete;

    // Shows the sink in a window of `size` at the screen's top left corner,
    // over the whole screen when `size` is empty; false unless the window
    // system showed it within five seconds.
    bool show(QSize size = {});

    // A frame from the engine viewer; from any thread.
    void receive(proto::VideoFrame frame);

private:
    void decoded(const kit::DecodedFrame& frame);
    void painted();

    std::function<void(const PaintedFrame&)> on_painted_;
    std::function<void(const kit::DecodedFrame&, const PaintedFrame&)> on_decoded_;
    kit::FrameSink sink_;
    std::unique_ptr<QObject> paint_watch_;

    std::mutex mutex_;                                 // guards captured_
    std::map<std::uint64_t, std::uint64_t> captured_;  // capture instant by sequence, until decoded
    std::optional<PaintedFrame> pending_;  // GUI thread: the picture the view has and has not painted

    kit::RemoteReceiver receiver_;  // last: its queue stops before the rest goes
};

}  // namespace ov::testing
