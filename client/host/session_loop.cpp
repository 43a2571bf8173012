#include "client/host/session_loop.hpp"

#include <sodium.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "client/host/audio_sending.hpp"
#include "client/host/delegate_call.hpp"
#include "client/host/file_check.hpp"
#include "client/host/file_worker.hpp"
#include "client/host/incoming_file_watch.hpp"
#include "client/host/input_filter.hpp"
#include "client/host/keyframe_answers.hpp"
#include "client/host/session_reasons.hpp"
#include "client/host/share_link.hpp"
#include "client/host/viewer_feed.hpp"
#include "client/share/paths.hpp"
#include "client/token/blank_text.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

namespace in = proto::to_host;
namespace out = proto::to_viewer;

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);

class SessionLoop {
public:
    explicit SessionLoop(SessionLoopInputs inputs) : in_(std::move(inputs)) {}

    asio::awaitable<std::string> run() {
        std::optional<EndRequest> end;
        for (;;) {
            answer_held_keyframe_request();
            if (!end) end = in_.ends.try_pop();
            std::optional<ViewerFrame> frame = in_.frames.try_pop();
            if (!end && !frame) {
                co_await wait_for_work();
                continue;
            }
            // Both ready: a fair coin decides; a frame not taken is dropped.
            if (end && (!frame || randombytes_uniform(2) == 0)) co_return co_await finish(std::move(*end));

            std::optional<std::string> viewer_end =
                co_await take_unless_ended(std::move(*frame), end.has_value());
            if (!viewer_end) continue;
            // A viewer that hangs up (or fails) once it is told the session
            // ends does not change why it ends: an end request already made
            // keeps its reason and its pause.
            if (!end) end = in_.ends.try_pop();
            if (end) co_return co_await finish(std::move(*end));
            co_return std::move(*viewer_end);
        }
    }

private:
    using Clock = KeyframeAnswers::Clock;

    HostDelegate& app() { return *in_.shared->delegate; }

    // Waits for a frame, an end request or the time of a held key frame
    // request, whichever comes first.
    asio::awaitable<void> wait_for_work() {
        using namespace asio::experimental::awaitable_operators;
        const std::optional<Clock::time_point> keyframe_due = keyframes_.due();
        if (!keyframe_due) {
            co_await (in_.frames.async_wait(wait_token) || in_.ends.async_wait(wait_token));
            co_return;
        }
        asio::steady_timer timer(co_await asio::this_coro::executor, *keyframe_due);
        co_await (in_.frames.async_wait(wait_token) || in_.ends.async_wait(wait_token) ||
                  timer.async_wait(wait_token));
    }

    // The viewer's key frame requests reach the application through
    // `keyframes_`, whether it may control or not: a view-only viewer that
    // lost pictures needs a key frame too.
    void take_keyframe_request() {
        if (keyframes_.requested(Clock::now(), in_.shared->keyframe_wanted.load())) ask_for_keyframe();
    }

    void answer_held_keyframe_request() {
        if (keyframes_.take_due(Clock::now(), in_.shared->keyframe_wanted.load())) ask_for_keyframe();
    }

    void ask_for_keyframe() {
        in_.shared->keyframe_wanted = true;
        call_delegate("on_keyframe_requested", [&] { app().on_keyframe_requested(); });
    }

    // Acts on one frame of the viewer; gives the reason when the frame ends
    // the session (a read failure, the end of the viewer's stream, a Close).
    // Most messages are acted on at once. One whose acting may wait (for
    // room in queues that a viewer that stopped reading keeps full) is acted
    // on until it is done or an end request comes, whichever is first: an
    // end request cuts that wait short. With `end_held`, the loop already
    // took an end request and the frame only won the turn: the frame is
    // acted on as far as it goes without waiting.
    asio::awaitable<std::optional<std::string>> take_unless_ended(ViewerFrame frame, bool end_held) {
        using namespace asio::experimental::awaitable_operators;
        Opened opened = open(std::move(frame));
        if (auto* reason = std::get_if<std::string>(&opened)) co_return std::move(*reason);
        auto* message = std::get_if<proto::ViewerToHost>(&opened);
        if (message && incoming_file_stalled(*message)) {
            FileJob drop = file_job::Cancel{};
            co_await (files_.send(std::move(drop)) || end_requested(end_held));
        }
        if (message && !act_at_once(*message)) {
            co_await (act_on(std::move(*message)) || end_requested(end_held));
        }
        co_return std::nullopt;
    }

    // Completes once an end is requested: on the executor's next turn when
    // the loop already holds one.
    asio::awaitable<void> end_requested(bool end_held) {
        if (end_held) {
            co_await asio::post(co_await asio::this_coro::executor, wait_token);
        } else {
            co_await in_.ends.async_wait(wait_token);
        }
    }

    // A frame of the viewer, opened: a message to act on, the reason the
    // session ends with, or nothing for a frame that is skipped.
    using Opened = std::variant<std::monostate, proto::ViewerToHost, std::string>;

    Opened open(ViewerFrame frame) {
        if (!frame.ok()) return frame.error().text();
        Result<proto::SealedRead<proto::ViewerToHost>> read =
            proto::open_sealed_tolerant<proto::ViewerToHost>(in_.opener, std::move(*frame));
        if (!read.ok()) return read.error().text();
        proto::SealedRead<proto::ViewerToHost>& outcome = *read;
        if (std::holds_alternative<proto::StreamEnded>(outcome)) return std::string(viewer_closed_reason);
        if (std::holds_alternative<proto::FrameSkipped>(outcome)) return std::monostate{};
        auto& message = std::get<proto::ViewerToHost>(outcome);
        if (std::holds_alternative<in::Close>(message)) return std::string(viewer_closed_reason);
        return std::move(message);
    }

    // Whether the viewer's requests that need control are acted on: control
    // is allowed, and this session has not been asked to end (a replaced
    // session's viewer controls nothing).
    bool in_control() const { return viewer_in_control(*in_.shared, *in_.channel); }

    // Makes one call into the application that needs control, only while the
    // viewer is in control. The check and the call hold the control gate, so
    // turning control off waits for a call under way and none follows it.
    template <class F>
    void call_in_control(std::string_view callback, F&& call) {
        std::lock_guard gate(in_.shared->control_gate);
        if (in_control()) call_delegate(callback, std::forward<F>(call));
    }

    asio::awaitable<std::string> finish(EndRequest request) {
        if (request.drain_first) {
            asio::steady_timer pause(co_await asio::this_coro::executor, end_drain_pause);
            co_await pause.async_wait(wait_token);
        }
        co_return std::move(request.reason);
    }

    // Queues `message` for the viewer, waiting for room; dropped when the
    // writer is gone.
    asio::awaitable<void> send(proto::HostToViewer message) {
        co_await in_.control.async_push(std::move(message), asio::use_awaitable);
    }

    // Acts on `message` when acting on it never waits, as for the viewer's
    // input, pings and key frame requests; gives whether it did.
    bool act_at_once(proto::ViewerToHost& message) {
        if (auto* ping = std::get_if<in::Ping>(&message)) {
            if (ping->time_us == in::Ping::file_probe) return false;
            // An echo never waits: a lost one only costs a measurement.
            (void)in_.control.try_push(out::Echo{ping->time_us});
        } else if (std::holds_alternative<in::KeyframeRequest>(message)) {
            take_keyframe_request();
        } else if (auto* input = std::get_if<in::Input>(&message)) {
            if (auto event = filter_input(std::move(input->event))) {
                call_in_control("on_input", [&] { app().on_input(*event); });
            }
        } else if (auto* clipboard = std::get_if<in::Clipboard>(&message)) {
            call_in_control("on_clipboard", [&] { app().on_clipboard(clipboard->text); });
        } else if (auto* display = std::get_if<in::SelectDisplay>(&message)) {
            call_delegate("on_select_display", [&] { app().on_select_display(display->display_id); });
        } else if (auto* size = std::get_if<in::SetResolution>(&message)) {
            if (auto allowed = filter_resolution(size->width, size->height)) {
                call_in_control("on_set_resolution",
                                [&] { app().on_set_resolution(allowed->width, allowed->height); });
            }
        } else if (!std::holds_alternative<in::Hello>(message)) {
            return false;
        }
        // A Hello after the handshake means nothing.
        return true;
    }

    // Acts on a message whose acting may wait for room in a queue: the file
    // probe, files and the shared folder, sound.
    asio::awaitable<void> act_on(proto::ViewerToHost message) {
        if (std::holds_alternative<in::Ping>(message)) {
            co_await answer_file_probe();
        } else if (auto* offer = std::get_if<in::FileOffer>(&message)) {
            co_await act_on_offer(*offer);
        } else if (is_file_step(message)) {
            co_await hand_to_file_worker(std::move(message));
        } else if (auto* audio = std::get_if<in::SetAudio>(&message)) {
            co_await act_on_audio(audio->on);
        } else if (std::optional<share::ShareCmd> command = share::share_command(message)) {
            co_await hand_to_share(std::move(*command));
        }
    }

    asio::awaitable<void> act_on_offer(const in::FileOffer& offer) {
        if (in_.channel->end_requested()) co_return;
        auto allowed = file_check(*in_.shared, in_.direct, offer.size);
        if (!allowed.ok()) {
            files::Refusal refusal = std::move(allowed).error();
            proto::HostToViewer failed = out::FileFailed{offer.id, refusal.kind, std::move(refusal.message)};
            co_await send(std::move(failed));
            co_return;
        }
        // Asked again: the check's answer is not kept.
        const std::optional<std::string> folder =
            call_delegate("incoming_files_folder", [&] { return app().incoming_files_folder(); });
        FileJob job =
            file_job::Offer{folder.value_or(""), offer.name, offer.size, offer.id, offer.index, offer.count};
        incoming_.offered(offer.id);
        co_await files_.send(std::move(job));
    }

    // Notes `message` for the incoming file's watch; gives whether the file
    // has stalled. It is then dropped as a cancel would drop it, which gives
    // its room back.
    bool incoming_file_stalled(const proto::ViewerToHost& message) {
        if (const auto* chunk = std::get_if<in::FileChunk>(&message)) {
            incoming_.file_message(chunk->id, false);
        } else if (const auto* end = std::get_if<in::FileEnd>(&message)) {
            incoming_.file_message(end->id, true);
        } else if (const auto* cancel = std::get_if<in::FileCancel>(&message)) {
            incoming_.file_message(cancel->id, true);
        } else if (const std::optional<std::uint32_t> waited = incoming_.waited();
                   waited && !std::holds_alternative<in::FileOffer>(message)) {
            // Only while a file is awaited: input comes hundreds of times a second.
            const bool answered = in_.channel->file_answers->delivered(*waited);
            if (const auto stalled = incoming_.other_message(Clock::now(), answered)) {
                log::info("incoming file stalled",
                          {{"session", in_.session_id}, {"file", std::to_string(*stalled)}});
                return true;
            }
        }
        return false;
    }

    // ---- Files from the viewer: chunks, ends and cancels go to the
    // session's file writer; a replaced session's are dropped.
    static bool is_file_step(const proto::ViewerToHost& message) {
        return std::holds_alternative<in::FileChunk>(message) ||
               std::holds_alternative<in::FileEnd>(message) ||
               std::holds_alternative<in::FileCancel>(message);
    }

    asio::awaitable<void> hand_to_file_worker(proto::ViewerToHost message) {
        if (in_.channel->end_requested()) co_return;
        if (auto* chunk = std::get_if<in::FileChunk>(&message)) {
            co_await files_.send_chunk(std::move(*chunk));
        } else if (auto* end = std::get_if<in::FileEnd>(&message)) {
            FileJob job = file_job::End{end->id};
            co_await files_.send(std::move(job));
        } else {
            FileJob job = file_job::Cancel{};
            co_await files_.send(std::move(job));
        }
    }

    // Shared-folder requests go to the session's worker, in arrival order;
    // a session asked to end serves its viewer nothing more.
    asio::awaitable<void> hand_to_share(share::ShareCmd command) {
        if (in_.channel->end_requested()) co_return;
        co_await in_.share.send(std::move(command));
    }

    asio::awaitable<void> act_on_audio(bool on) {
        std::optional<out::AudioState> state = switch_audio(*in_.shared, in_.session_id, on, in_.control);
        if (state) co_await send(std::move(*state));
    }

    asio::awaitable<void> answer_file_probe() {
        auto limit = file_check(*in_.shared, in_.direct, std::nullopt);
        proto::HostToViewer limits =
            limit.ok() ? out::FileLimits{*limit, std::nullopt} : out::FileLimits{0, limit.error().kind};
        co_await send(std::move(limits));

        in_.channel->probed = true;

        if (call_delegate("can_change_resolution", [&] { return app().can_change_resolution(); })) {
            proto::HostToViewer allowed = out::ResolutionAllowed{};
            co_await send(std::move(allowed));
            if (std::optional<proto::HostToViewer> sizes = resolutions_msg(*in_.shared)) {
                co_await send(std::move(*sizes));
            }
        }

        const std::optional<std::string> root =
            call_delegate("shared_files_root", [&] { return app().shared_files_root(); });
        if (root && !is_blank(*root)) {
            proto::HostToViewer shared_root = out::SharedRoot{share::root_name(*root)};
            co_await send(std::move(shared_root));
        }

        if (call_delegate("audio_allowed", [&] { return app().audio_allowed(); })) {
            proto::HostToViewer audio = out::AudioAllowed{};
            co_await send(std::move(audio));
        }
    }

    SessionLoopInputs in_;
    KeyframeAnswers keyframes_;
    IncomingFileWatch incoming_;
    // Dropped with the loop: the file thread then finishes on its own.
    FileWorker files_{in_.shared->delegate, in_.control, in_.channel->file_answers};
};

}  // namespace

asio::awaitable<std::string> run_session_loop(SessionLoopInputs inputs) {
    SessionLoop loop(std::move(inputs));
    co_return co_await loop.run();
}

}  // namespace ov::client
