#include "client/host/session_writer.hpp"

#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/host/bulk_turn.hpp"
#include "client/lib/doorbell.hpp"
#include "client/lib/runtime.hpp"
#include "client/net/write_behind.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

// Ends the stream after the host's last words: the `Closed` that the session
// told the viewer, written now when it is still queued, ahead of whatever
// else is, then the stream's end. A session that told the viewer nothing
// leaves its stream for the session to end: a finished stream reads on the
// viewer as the host's close.
asio::awaitable<void> finish_after_last_words(WriterInputs& inputs, bool told_written) {
    const std::string told = inputs.channel->told();
    if (told.empty()) co_return;
    if (!told_written) {
        const proto::HostToViewer closed = proto::to_viewer::Closed{told};
        auto writing = proto::write_sealed(*inputs.send, inputs.sealer, closed);
        if (!(co_await std::move(writing)).ok()) co_return;
    }
    if ((co_await inputs.send->finish()).ok()) inputs.channel->last_words_finished = true;
}

}  // namespace

asio::awaitable<void> run_writer(WriterInputs inputs) {
    bool bulk_open = true;
    // One wait covers all three queues: a frame to send wakes the writer
    // without a race of three waits to set up and take down.
    auto changed = std::make_shared<Doorbell>();
    inputs.control.ring_on_change(changed);
    inputs.bulk.ring_on_change(changed);
    inputs.stop.ring_on_change(changed);
    // Bulk data is written behind: the next chunk is sealed while the
    // stream takes the last one. Everything else waits for it and is
    // written before the writer goes on, as soon as possible.
    WriteBehind bulk_data(Runtime::get().executor());
    bool failed = false;
    bool told_written = false;
    // The bulk message taken from its queue, held until its turn: it is
    // sealed only then, so that whatever is sealed before it goes first.
    std::optional<proto::HostToViewer> held;
    BulkTurn turn(inputs.send, changed, [channel = inputs.channel] {
        return channel->frames_in_transport.file_data_share_wait(std::chrono::steady_clock::now());
    });
    for (;;) {
        if (inputs.stop.closed()) break;
        std::optional<proto::HostToViewer> message = inputs.control.try_pop();
        bool from_bulk = false;
        if (!message && bulk_open && !held) {
            held = inputs.bulk.try_pop();
            if (!held && inputs.bulk.closed()) bulk_open = false;
        }
        if (!message && held && turn.take()) {
            message = std::move(held);
            held.reset();
            from_bulk = true;
        }
        if (!message && !bulk_data.idle()) {
            // Nothing else to do: learn how the last bulk write went.
            Result<void> written = co_await bulk_data.wait();
            if (!written.ok()) {
                inputs.channel->request_end({written.error().text(), false});
                failed = true;
                break;
            }
            continue;
        }
        if (!message) {
            if (inputs.control.closed()) break;
            co_await changed->async_wait(asio::use_awaitable);
            continue;
        }
        // The count covers frames waiting in the queue; the transport's
        // backlog covers them from here until they are sent.
        const bool frame = std::holds_alternative<proto::to_viewer::Frame>(*message);
        if (frame) --inputs.channel->in_flight;
        auto writing = proto::write_sealed(*inputs.send, inputs.sealer, *message);
        auto sending = bulk_data.write(std::move(writing), from_bulk);
        Result<void> written = co_await std::move(sending);
        if (!written.ok()) {
            inputs.channel->request_end({written.error().text(), false});
            failed = true;
            break;
        }
        told_written = told_written || std::holds_alternative<proto::to_viewer::Closed>(*message);
        if (frame) inputs.channel->frames_in_transport.frame_written(std::chrono::steady_clock::now());
        if (from_bulk)
            inputs.channel->frames_in_transport.file_data_written(std::chrono::steady_clock::now());
        // Written before the write returned: only bulk data is written behind.
        if (const auto file = FileAnswers::file_of(*message)) inputs.channel->file_answers->written(*file);
    }
    if (!(co_await bulk_data.wait()).ok()) failed = true;
    if (!failed) co_await finish_after_last_words(inputs, told_written);
}

}  // namespace ov::client
