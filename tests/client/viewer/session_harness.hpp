/*
 * Runs one viewer session on the engine runtime over an in-memory stream while the test's thread
 * plays the host. The constructor agrees both sides' keys and hands the viewer's half, its stream
 * end and the queue receivers to `inputs`; start() moves those into run_session and end() collects
 * the result. The host calls seal or open frames with the host's half and block until their own
 * small task on the runtime is done. What the session reports is seen through the shared delegate,
 * flags and send record, which stay readable after it ends.
 */
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/viewer/session_loop.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::client::viewer::testing_session {

using namespace std::chrono_literals;

constexpr std::string_view sid = "session-1";

struct AgreedKeys {
    proto::SessionKeys viewer;
    proto::SessionKeys host;
};

// Each side derives from its own secrets and the other's public keys, with the same `sid`, so what
// one side's sealer writes the other side's opener can open.
inline AgreedKeys agree() {
    const proto::SecretKey viewer_secret = proto::generate_secret();
    const proto::SecretKey identity = proto::generate_secret();
    const proto::SecretKey ephemeral = proto::generate_secret();
    auto viewer =
        proto::viewer_keys(viewer_secret, proto::public_key(identity), proto::public_key(ephemeral), sid);
    auto host = proto::host_keys(identity, ephemeral, proto::public_key(viewer_secret), sid);
    if (!viewer.ok() || !host.ok()) throw std::runtime_error("keys not agreed");
    return {std::move(*viewer), std::move(*host)};
}

// Starts `task` on the engine runtime; results without a default value are fine.
template <class T>
std::future<std::optional<T>> start_on_runtime(asio::awaitable<T> task) {
    // The lambda captures nothing and takes the task as a parameter, so the coroutine frame owns
    // it; a capture would die with the lambda while the coroutine still runs.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    return asio::co_spawn(asio::make_strand(Runtime::get().io()), wrapped(std::move(task)), asio::use_future);
}

template <class T>
T on_runtime(asio::awaitable<T> task) {
    // A timeout throws but does not stop the task, so the tasks given here hold their streams and
    // keys by value or shared pointer, never by reference to a local. An exception inside the task
    // comes out of get().
    auto done = start_on_runtime(std::move(task));
    if (done.wait_for(5s) != std::future_status::ready)
        throw std::runtime_error("the task did not end in time");
    return std::move(*done.get());
}

// A session of the viewer over an in-memory stream, with the host's end in
// the test's hands.
struct SessionHarness {
    // Each direction holds `stream_writes` writes before its writer waits.
    explicit SessionHarness(ViewerTiming timing = {}, std::size_t stream_writes = 64) {
        AgreedKeys keys = agree();
        auto [viewer_end, host_end] = testing::memory_duplex(stream_writes);
        host_sealer = std::make_shared<proto::Sealer>(std::move(keys.host.sealer));
        host_opener = std::make_shared<proto::Opener>(std::move(keys.host.opener));
        host_send = std::move(host_end.send);
        host_recv = std::move(host_end.recv);
        // The record and the raw pointer must be taken here, before viewer_end.send is moved into
        // `inputs` below.
        viewer_send_record = viewer_end.send->record();
        viewer_send = viewer_end.send.get();
        auto [sender, receiver] = make_bounded_queue<proto::ViewerToHost>(512);
        outgoing = std::move(sender);
        auto [download_sender, download_receiver] = make_bounded_queue<DownloadCmd>(16);
        downloads = std::move(download_sender);
        auto [file_sender, file_receiver] = make_bounded_queue<FileCmd>(16);
        files = std::move(file_sender);
        inputs.emplace(SessionInputs{
            std::move(viewer_end.send), std::move(viewer_end.recv), std::move(keys.viewer), delegate,
            Queues{std::move(receiver), std::move(download_receiver), outgoing, std::move(file_receiver)},
            flags, true, timing});
        // Copied now because start() moves `inputs` away, and tests compare it with what the
        // viewer reports on connecting.
        code = inputs->keys.code;
    }

    // A session still running is ended as the host's side goes away, and
    // waited for: it must not run on into the next test or the process's exit.
    ~SessionHarness() {
        // Dropping both host ends comes first, since the wait relies on the session noticing it.
        // `ended` is not valid if start() was never called or end() already took the result, and
        // waiting on it then would be undefined.
        host_send.reset();
        host_recv.reset();
        if (ended.valid()) ended.wait_for(10s);
    }
    SessionHarness(const SessionHarness&) = delete;
    SessionHarness& operator=(const SessionHarness&) = delete;

    // Call it once: it moves the contents out of `inputs`. Whatever the test queued or wrote as
    // the host beforehand is already waiting when the session begins.
    void start() { ended = start_on_runtime(run_session(std::move(*inputs))); }

    // How the session ended, waiting at most `limit`.
    std::optional<Result<SessionEnd>> end(std::chrono::milliseconds limit = 5s) {
        // Needs start() first. After a timeout it may be called again, but a returned result uses
        // up the future, so no further call may follow.
        if (ended.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return std::move(*ended.get());
    }

    // Returns once the stream took the frame, not once the viewer handled it. A failed assertion
    // leaves only this function; the test itself goes on.
    void host_writes(proto::HostToViewer message) {
        auto write = [](std::shared_ptr<proto::SendStream> stream, std::shared_ptr<proto::Sealer> sealer,
                        proto::HostToViewer message) -> asio::awaitable<Result<void>> {
            co_return co_await proto::write_sealed(*stream, *sealer, message);
        };
        ASSERT_TRUE(on_runtime(write(host_send, host_sealer, std::move(message))).ok());
    }

    void host_writes_raw(std::vector<std::uint8_t> frame) {
        auto write = [](std::shared_ptr<proto::SendStream> stream,
                        std::vector<std::uint8_t> frame) -> asio::awaitable<Result<void>> {
            co_return co_await stream->write_all(std::move(frame));
        };
        ASSERT_TRUE(on_runtime(write(host_send, std::move(frame))).ok());
    }

    // A frame holding `plaintext` sealed with the host's keys.
    void host_seals(std::vector<std::uint8_t> plaintext) {
        auto sealed = host_sealer->seal(plaintext);
        ASSERT_TRUE(sealed.ok());
        host_writes_raw(framed(*sealed));
    }

    // Ends only the host-to-viewer direction; host_reads() can still drain what the viewer writes.
    void host_finishes() {
        auto finish = [](std::shared_ptr<proto::SendStream> stream) -> asio::awaitable<Result<void>> {
            co_return co_await stream->finish();
        };
        ASSERT_TRUE(on_runtime(finish(host_send)).ok());
    }

    // The next message the viewer wrote; none when its stream ended.
    std::optional<proto::ViewerToHost> host_reads() {
        auto read = [](std::shared_ptr<proto::RecvStream> stream, std::shared_ptr<proto::Opener> opener)
            -> asio::awaitable<Result<proto::SealedRead<proto::ViewerToHost>>> {
            co_return co_await proto::read_sealed_tolerant<proto::ViewerToHost>(*stream, *opener);
        };
        auto read_result = on_runtime(read(host_recv, host_opener));
        if (!read_result.ok()) throw std::runtime_error(read_result.error().text());
        // A read that succeeds without yielding a message comes back as none, while a failed read
        // throws above.
        if (auto* message = std::get_if<proto::ViewerToHost>(&*read_result)) return *message;
        return std::nullopt;
    }

    // The next message the viewer wrote that is not a ping (the file probe
    // is one); none when its stream ended.
    std::optional<proto::ViewerToHost> host_reads_no_ping() {
        // Each read has its own five seconds, so frequent pings can stretch the whole wait well
        // past that.
        for (;;) {
            auto message = host_reads();
            if (!message || !std::holds_alternative<proto::to_host::Ping>(*message)) return message;
        }
    }

    static std::vector<std::uint8_t> framed(std::span<const std::uint8_t> body) {
        std::vector<std::uint8_t> frame(4);
        const auto size = static_cast<std::uint32_t>(body.size());
        // The length goes first, lowest byte first: a body of 300 bytes (0x012C) gets the prefix
        // 2C 01 00 00.
        for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(size >> (8 * i));
        frame.insert(frame.end(), body.begin(), body.end());
        return frame;
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<SessionFlags> flags = std::make_shared<SessionFlags>();
    QueueSender<proto::ViewerToHost> outgoing;
    QueueSender<DownloadCmd> downloads;
    QueueSender<FileCmd> files;
    std::optional<SessionInputs> inputs;
    std::string code;
    std::shared_ptr<proto::Sealer> host_sealer;
    std::shared_ptr<proto::Opener> host_opener;
    std::shared_ptr<proto::SendStream> host_send;
    std::shared_ptr<proto::RecvStream> host_recv;
    std::shared_ptr<const testing::SendRecord> viewer_send_record;
    testing::MemorySendStream* viewer_send = nullptr;  // owned by the session once started
    // Valid only between start() and the end() call that returns a result.
    std::future<std::optional<Result<SessionEnd>>> ended;
};

}  // namespace ov::client::viewer::testing_session
