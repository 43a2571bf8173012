#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "client/host/dropped_frames.hpp"
#include "client/host/file_answers.hpp"
#include "client/host/frame_backlog.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// Why a session is asked to end from outside its loop.
struct EndRequest {
    // The reason `on_viewer_disconnected` gets.
    std::string reason;
    // Let the writer go on writing what is queued for a moment first (such as
    // the `Closed` that told the viewer why).
    bool drain_first = false;
};

// A session's queue of messages for its viewer, which its writer takes from:
// 32 messages, and in them 1 MiB of texts, lists and data (beside one more
// message). Frames have a bound of their own (`max_frames_waiting`) and need
// only a place.
std::pair<QueueSender<proto::HostToViewer>, QueueReceiver<proto::HostToViewer>> make_control_queue();

// The way into one viewer session from outside its loop: the control queue
// for frames and notifications, the count of frames waiting in it, the
// probed flag, and the latch that asks the session to end. The host's
// operations reach the session only through it, and never wait.
class ViewerChannel : public std::enable_shared_from_this<ViewerChannel> {
public:
    // `transport`: the progress of the session's stream, when its bytes may
    // wait in the transport.
    ViewerChannel(QueueSender<proto::HostToViewer> control, QueueSender<EndRequest> end,
                  std::shared_ptr<const proto::SendProgress> transport = nullptr);

    // Queues `message` if there is room now; never waits.
    PushResult try_push(proto::HostToViewer message);

    // Notifications that may wait for room in the control queue; a viewer
    // that stays connected but stops reading is ended rather than
    // buffered for.
    static constexpr std::size_t max_waiting_notifications = 64;
    static constexpr std::size_t max_waiting_notification_bytes = 4 * 1024 * 1024;

    // Queues `message` behind every earlier notification of this session,
    // waiting for room on a task of its own: the caller never waits and
    // notifications are never reordered. Only the newest clipboard text,
    // display list and screen sizes matter, so a waiting older one of the
    // same kind gives way to the new one. When the waiting ones would go
    // past their limits, the session is asked to end instead. Dropped once
    // the session has closed the channel.
    void notify(proto::HostToViewer message);

    // Asks the session to end. The first request is kept until the session
    // acts on it, however busy it is; later ones change nothing.
    void request_end(EndRequest request);

    // Asks the session to end, then queues `Closed` with `told` for the viewer,
    // which the session's pause on ending leaves time to write. In this
    // order, a viewer that hangs up the moment it reads `Closed` finds the
    // session already ending for `request`'s reason.
    void end_and_tell(EndRequest request, std::string told);

    // What the viewer was first told by `end_and_tell`; empty when it was
    // told nothing. A direct connection's close repeats it: on a slow link
    // the close overtakes the `Closed` still queued behind other data.
    std::string told() const;

    // Whether the session has been asked to end: it then acts on nothing
    // more that the viewer sends.
    bool end_requested() const { return end_requested_.load(); }

    // Gives up the channel's senders at the session's end; notifications not
    // yet queued are dropped, later ones are ignored.
    void close();

    // Frames queued and not yet taken by the writer.
    std::atomic<std::size_t> in_flight{0};
    // Frames written and not yet sent whole by the transport.
    FrameBacklog frames_in_transport;
    // When the frames dropped for this viewer ask for a key frame.
    DroppedFrames dropped_frames;
    // The acknowledgements of incoming files on their way to the viewer;
    // shared with the session's file writer thread.
    const std::shared_ptr<FileAnswers> file_answers;
    // Set once the viewer's file probe has been answered.
    std::atomic<bool> probed{false};
    // Set once the writer has finished the stream after the `Closed` that
    // told the viewer why the session ended.
    std::atomic<bool> last_words_finished{false};

private:
    enum class Queued { dropped, behind_others, pump_needed, over_limit };
    // Adds a notification to the waiting ones; with mutex_ held.
    Queued enqueue(proto::HostToViewer message, std::size_t bytes);

    // Moves the waiting notifications into the control queue, in order.
    static asio::awaitable<void> pump(std::shared_ptr<ViewerChannel> self);

    mutable std::mutex mutex_;
    QueueSender<proto::HostToViewer> control_;  // guarded by mutex_
    QueueSender<EndRequest> end_;               // guarded by mutex_
    struct Waiting {
        proto::HostToViewer message;
        std::size_t bytes;
    };
    std::deque<Waiting> notifications_;  // guarded by mutex_
    std::size_t waiting_bytes_ = 0;      // guarded by mutex_
    bool pumping_ = false;               // guarded by mutex_
    std::string told_;                   // guarded by mutex_
    std::atomic<bool> end_requested_{false};
};

}  // namespace ov::client
