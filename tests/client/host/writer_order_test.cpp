// What the host's writer sends first when the stream is slower than its queues.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "client/host/session_writer.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
namespace out = proto::to_viewer;

// The next `count` messages on `recv`, or fewer when it ends first.
asio::awaitable<std::vector<proto::HostToViewer>> read_messages(proto::RecvStream& recv,
                                                                proto::Opener& opener, std::size_t count) {
    std::vector<proto::HostToViewer> messages;
    while (messages.size() < count) {
        auto next = co_await proto::read_sealed_tolerant<proto::HostToViewer>(recv, opener);
        if (!next.ok() || !std::holds_alternative<proto::HostToViewer>(*next)) break;
        messages.push_back(std::get<proto::HostToViewer>(std::move(*next)));
    }
    co_return messages;
}

TEST(HostSessionWriterOrder, AControlMessageOvertakesBulkDataQueuedBeforeIt) {
    const proto::SecretKey key = proto::generate_secret();
    // The stream holds one write; the next waits until the viewer reads.
    auto pipe = ov::testing::memory_pipe(1);
    auto record = pipe.send->record();
    auto control = make_bounded_queue<proto::HostToViewer>(16);
    constexpr std::size_t chunks = 6;
    auto bulk = make_bounded_queue<proto::HostToViewer>(chunks);
    auto ends = make_bounded_queue<EndRequest>(1);
    auto stop = make_bounded_queue<std::monostate>(1);
    auto channel = std::make_shared<ViewerChannel>(control.first, std::move(ends.first));
    for (std::size_t i = 0; i < chunks; ++i) {
        bulk.first.try_push(out::DownloadChunk{1, i, std::vector<std::uint8_t>(1000, 'x')});
    }
    auto done = asio::co_spawn(
        Runtime::get().executor(),
        run_writer(WriterInputs{std::move(control.second), std::move(bulk.second), channel,
                                std::move(pipe.send), proto::Sealer(key), std::move(stop.second)}),
        asio::use_future);

    // One chunk sits in the stream and the next waits for room: the rest
    // are still queued when the control message comes.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (record->writes().size() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(record->writes().size(), 2u);
    control.first.try_push(out::Clipboard{"hola"});

    proto::Opener opener(key);
    auto reading = asio::co_spawn(Runtime::get().executor(), read_messages(*pipe.recv, opener, chunks + 1),
                                  asio::use_future);
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    const std::vector<proto::HostToViewer> written = reading.get();
    stop.first.reset();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);

    ASSERT_EQ(written.size(), chunks + 1);
    std::vector<std::uint64_t> offsets;
    std::size_t clipboard_at = written.size();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (const auto* chunk = std::get_if<out::DownloadChunk>(&written[i]))
            offsets.push_back(chunk->offset);
        if (std::holds_alternative<out::Clipboard>(written[i])) clipboard_at = i;
    }
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5})) << "bulk data keeps its order";
    // At most the chunks already taken by the writer go before it.
    EXPECT_LE(clipboard_at, 3u);
}

}  // namespace
}  // namespace ov::client
