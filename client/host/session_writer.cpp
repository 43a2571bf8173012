#include "client/host/session_writer.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>

#include "client/lib/runtime.hpp"
#include "client/net/write_behind.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<void> run_writer(WriterInputs inputs) {
    using namespace asio::experimental::awaitable_operators;
    bool bulk_open = true;
    // Bulk data is written behind: the next chunk is sealed while the
    // stream takes the last one. Everything else waits for it and is
    // written before the writer goes on, as soon as possible.
    WriteBehind bulk_data(Runtime::get().executor());
    for (;;) {
        if (inputs.stop.closed()) break;
        std::optional<proto::HostToViewer> message = inputs.control.try_pop();
        bool from_bulk = false;
        if (!message && bulk_open) {
            message = inputs.bulk.try_pop();
            from_bulk = message.has_value();
            if (!message && inputs.bulk.closed()) bulk_open = false;
        }
        if (!message && !bulk_data.idle()) {
            // Nothing else to do: learn how the last bulk write went.
            Result<void> written = co_await bulk_data.wait();
            if (!written.ok()) {
                inputs.channel->request_end({written.error().text(), false});
                break;
            }
            continue;
        }
        if (!message) {
            if (inputs.control.closed()) break;
            if (bulk_open) {
                co_await (inputs.control.async_wait(wait_token) || inputs.bulk.async_wait(wait_token) ||
                          inputs.stop.async_wait(wait_token));
            } else {
                co_await (inputs.control.async_wait(wait_token) || inputs.stop.async_wait(wait_token));
            }
            continue;
        }
        // The count covers frames waiting in the queue, not frames on the wire.
        if (std::holds_alternative<proto::to_viewer::Frame>(*message)) --inputs.channel->in_flight;
        auto writing = proto::write_sealed(*inputs.send, inputs.sealer, *message);
        auto sending = bulk_data.write(std::move(writing), from_bulk);
        Result<void> written = co_await std::move(sending);
        if (!written.ok()) {
            inputs.channel->request_end({written.error().text(), false});
            break;
        }
    }
    (void)co_await bulk_data.wait();
    (void)co_await inputs.send->finish();
}

}  // namespace ov::client
