#include "client/host/session.hpp"

#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "client/host/delegate_call.hpp"
#include "client/host/handshake.hpp"
#include "client/host/relayed_stream_end.hpp"
#include "client/host/session_loop.hpp"
#include "client/host/session_reader.hpp"
#include "client/host/session_reasons.hpp"
#include "client/host/session_watch.hpp"
#include "client/host/session_writer.hpp"
#include "client/host/share_link.hpp"
#include "client/lib/runtime.hpp"
#include "client/lib/task_handle.hpp"
#include "client/lib/time_limit.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

constexpr std::size_t bulk_capacity = 1;

// Makes `channel` the attached viewer's. An earlier viewer is told why and
// its session asked to end.
void attach(Shared& shared, const std::string& session_id, std::shared_ptr<ViewerChannel> channel) {
    std::optional<ViewerLink> earlier;
    {
        std::lock_guard lock(shared.viewer_mutex);
        earlier = std::exchange(shared.viewer, ViewerLink{session_id, std::move(channel)});
    }
    if (!earlier) return;
    earlier->channel->end_and_tell({std::string(replaced_reason), true}, std::string(replaced_reason));
    log::info("replaced by a new viewer", {{"session", earlier->session_id}});
}

// Forgets the link if it is still `channel`'s; a newer viewer's stays.
void detach(Shared& shared, const std::shared_ptr<ViewerChannel>& channel) {
    std::lock_guard lock(shared.viewer_mutex);
    if (shared.viewer && shared.viewer->channel == channel) shared.viewer.reset();
}

// The first sealed messages: the control permission and, once the
// application has set them, the displays.
void queue_opening(Shared& shared, QueueSender<proto::HostToViewer>& control) {
    (void)control.try_push(proto::to_viewer::ControlAllowed{shared.control_allowed.load()});
    DisplaySet displays;
    {
        std::lock_guard lock(shared.displays_mutex);
        displays = shared.displays;
    }
    if (!displays.displays.empty()) {
        (void)control.try_push(proto::to_viewer::Displays{std::move(displays.displays), displays.current});
    }
}

// The handshake, given up at `limit` when there is one.
asio::awaitable<Result<Admission>> admit(Shared& shared, proto::SendStream& send, proto::RecvStream& recv,
                                         const std::function<void()>& admitted,
                                         std::optional<std::chrono::milliseconds> limit) {
    if (!limit) co_return co_await admit_viewer(shared, send, recv, admitted);
    auto admitting = admit_viewer(shared, send, recv, admitted);
    auto admission = co_await within_limit(*limit, std::move(admitting));
    if (!admission) co_return Error(std::string(hello_late));
    co_return std::move(*admission);
}

}  // namespace

asio::awaitable<Result<void>> run_session(std::shared_ptr<Shared> shared,
                                          std::shared_ptr<proto::SendStream> send,
                                          std::shared_ptr<proto::RecvStream> recv, bool direct,
                                          SessionHooks hooks,
                                          std::optional<std::chrono::milliseconds> hello_limit) {
    Result<Admission> admission = co_await admit(*shared, *send, *recv, hooks.admitted, hello_limit);
    if (!admission.ok()) {
        // Nothing was written: the stream is finished as it is dropped, and
        // the viewer is asked to stop sending.
        if (!direct) recv->stop(session_over_code);
        co_return std::move(admission).error();
    }
    const std::string session_id = admission->session_id;

    // Queues made here are new and empty, so the opening messages always fit.
    auto control = make_control_queue();
    queue_opening(*shared, control.first);
    auto bulk = make_bounded_queue<proto::HostToViewer>(bulk_capacity);
    auto ends = make_bounded_queue<EndRequest>(1);
    auto stop = make_bounded_queue<std::monostate>(1);
    auto channel = std::make_shared<ViewerChannel>(control.first, std::move(ends.first), send->progress());

    Runtime::get().spawn(
        "session writer",
        run_writer(WriterInputs{std::move(control.second), std::move(bulk.second), channel, send,
                                std::move(admission->keys.sealer), std::move(stop.second)}));
    attach(*shared, session_id, channel);

    shared->keyframe_wanted = true;
    call_delegate("on_viewer_connected", [&] {
        shared->delegate->on_viewer_connected(session_id, direct, admission->keys.code, admission->codecs);
    });
    call_delegate("on_keyframe_requested", [&] { shared->delegate->on_keyframe_requested(); });

    auto frames = make_bounded_queue<ViewerFrame>(1);
    auto reader_wait = std::make_shared<ReaderWait>();
    const TaskHandle reader =
        TaskHandle::spawn("session reader", read_viewer(recv, std::move(frames.first), reader_wait));
    // The viewer's stream alone tells whether it is still there (`watch_session`).
    PeerPresence presence(recv->progress(), nullptr, PeerPresence::Clock::now());
    const TaskHandle watch =
        TaskHandle::spawn("session watch", watch_session(channel, reader_wait, std::move(presence)));
    share::ShareWorker share(
        share_context(shared, channel, control.first, bulk.first, direct, send->progress()));
    SessionLoopInputs loop{shared,
                           session_id,
                           direct,
                           channel,
                           std::move(ends.second),
                           std::move(control.first),
                           std::move(frames.second),
                           std::move(admission->keys.opener),
                           std::move(share)};
    const std::string reason = co_await run_session_loop(std::move(loop));

    detach(*shared, channel);
    // Sending that a newer session started is that session's to stop.
    shared->audio_out.stop(session_id);
    // Nothing more reaches the writer, which stops without writing what is
    // still queued; the shared-folder worker's queues close when it ends.
    channel->close();
    bulk.first.reset();
    stop.first.reset();
    // Nothing of the session outlives it. A reader waiting for a viewer that
    // never writes is stopped, and so is the watch. A writer stuck on a
    // viewer that does not read cannot be cut off mid-write (a write behind
    // it refers to its state): its stream is ended under it, so that the
    // write fails and the writer stops. A direct connection is closed once
    // the session is over; a relayed stream is ended here, after the last
    // words the writer still writes, and reset if they are not taken soon.
    reader.abort();
    watch.abort();
    if (!direct) end_relayed_stream(send, recv, channel, shared->closing_streams);
    if (hooks.over) hooks.over(channel->told());
    call_delegate("on_viewer_disconnected",
                  [&] { shared->delegate->on_viewer_disconnected(session_id, reason); });
    co_return Result<void>();
}

}  // namespace ov::client
