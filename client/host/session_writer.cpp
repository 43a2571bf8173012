#include "client/host/session_writer.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>

#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<void> run_writer(WriterInputs inputs) {
    using namespace asio::experimental::awaitable_operators;
    bool bulk_open = true;
    for (;;) {
        if (inputs.stop.closed()) break;
        std::optional<proto::HostToViewer> message = inputs.control.try_pop();
        if (!message && bulk_open) {
            message = inputs.bulk.try_pop();
            if (!message && inputs.bulk.closed()) bulk_open = false;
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
        Result<void> written = co_await proto::write_sealed(*inputs.send, inputs.sealer, *message);
        if (!written.ok()) {
            inputs.channel->request_end({written.error().text(), false});
            break;
        }
    }
    (void)co_await inputs.send->finish();
}

}  // namespace ov::client
