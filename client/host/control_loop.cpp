/*
 * Reads the server's messages one at a time and acts on each until the stream ends or fails, which
 * the application then hears as a disconnection. An incoming session is verified, stored as
 * pending and only then announced; one that fails a step is refused to the server. Admission is
 * awaited, so it holds back the next read, while relay joins and wake jobs run as tasks of their
 * own because they may last long.
 */
#include "client/host/control_loop.hpp"

#include <sodium.h>

#include <asio/use_awaitable.hpp>

#include <string>
#include <variant>

#include "client/host/admission.hpp"
#include "client/host/delegate_call.hpp"
#include "client/lib/runtime.hpp"
#include "client/token/session_token.hpp"
#include "client/wake/wake_job.hpp"
#include "proto/base/log.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

Result<VerifiedSession> verify(const Shared& shared, const proto::to_client::Incoming& incoming) {
    const Trust& trust = shared.trust;
    Result<VerifiedSession> verified = verify_session_token(
        incoming.session_token, trust.api_keys, trust.issuer, shared.remote_id, trust.identity_public);
    // A token can verify and still belong to another session, so its `sid` must match the id the
    // message came with.
    if (verified.ok() && verified->sid != incoming.session_id) return Error("sesión cambiada");
    return verified;
}

// Tells the server that the session will not happen; waits for room in the
// queue, and loses the message only when the server link's writer is gone.
asio::awaitable<void> refuse(Shared& shared, const std::string& session_id, std::string_view reason) {
    proto::ClientToServer reject = proto::to_server::Reject{session_id, std::string(reason)};
    co_await shared.server_tx.async_push(std::move(reject), asio::use_awaitable);
}

asio::awaitable<void> admit_incoming(std::shared_ptr<Shared> shared, proto::to_client::Incoming incoming) {
    // The key is built before the message's bytes are zeroed, and both happen ahead of the first
    // `co_await`, so this parameter does not keep the secret while a refusal waits for queue room.
    proto::SecretKey secret(incoming.secret);
    sodium_memzero(incoming.secret.data(), incoming.secret.size());

    Result<VerifiedSession> verified = verify(*shared, incoming);
    if (!verified.ok()) {
        log::warn("rejected unverifiable session", {{"error", verified.error().message()}});
        co_await refuse(*shared, incoming.session_id, unverifiable_session_reason);
        co_return;
    }

    // Copied out now because `verified` is moved into the pending entry below, and the callback
    // still needs both values.
    const std::string label = verified->label;
    const bool unattended = verified->unattended;
    Pending entry{std::move(incoming.viewer_addrs), std::move(*verified), std::move(secret), false};
    if (!shared->pending.insert(incoming.session_id, std::move(entry))) {
        log::warn("too many pending sessions", {{"session", incoming.session_id}});
        co_await refuse(*shared, incoming.session_id, too_many_sessions_reason);
        co_return;
    }
    // Comes after the insert, so an application that accepts from within the callback finds the
    // session pending.
    call_delegate("on_incoming",
                  [&] { shared->delegate->on_incoming(incoming.session_id, label, unattended); });
}

asio::awaitable<void> wake_task(std::vector<proto::MacAddress> macs) {
    // The job owns the addresses, and the blocking work goes through `run_blocking` rather than
    // running in this coroutine.
    auto job = [macs = std::move(macs)] { return run_wake_job(macs); };
    co_await Runtime::get().run_blocking(std::move(job));
}

asio::awaitable<void> handle(std::shared_ptr<Shared> shared, proto::ServerToClient message) {
    namespace msg = proto::to_client;
    if (auto* incoming = std::get_if<msg::Incoming>(&message)) {
        co_await admit_incoming(shared, std::move(*incoming));
    } else if (auto* relay = std::get_if<msg::StartRelay>(&message)) {
        spawn_relay_join(shared, std::move(relay->session_id));
    } else if (auto* error = std::get_if<msg::Error>(&message)) {
        call_delegate("on_error", [&] { shared->delegate->on_error(error->message); });
    } else if (auto* wake = std::get_if<msg::Wake>(&message)) {
        Runtime::get().spawn("wake-on-lan", wake_task(std::move(wake->macs)));
    }
    // Registered, Welcome, PeerInfo, Pong and WakeSent mean nothing here.
}

asio::awaitable<void> control_task(std::shared_ptr<Shared> shared,
                                   std::unique_ptr<proto::RecvStream> stream) {
    // `control_loop` only borrows the stream; this task's parameter owns it until the loop has
    // ended.
    Result<void> ended = co_await control_loop(shared, *stream);
    const std::string reason = ended.ok() ? std::string(server_closed_reason) : ended.error().text();
    call_delegate("on_disconnected", [&] { shared->delegate->on_disconnected(reason); });
}

}  // namespace

asio::awaitable<Result<void>> control_loop(std::shared_ptr<Shared> shared, proto::RecvStream& stream) {
    for (;;) {
        auto message = co_await proto::read_msg<proto::ServerToClient>(stream);
        if (!message.ok()) co_return std::move(message).error();
        // An empty message means the stream ended in order: success here, which `control_task`
        // reports as `server_closed_reason`. A read error is reported with its own text.
        if (!*message) co_return Result<void>();
        co_await handle(shared, std::move(**message));
    }
}

void spawn_control_loop(std::shared_ptr<Shared> shared, std::unique_ptr<proto::RecvStream> stream) {
    Runtime::get().spawn("server control loop", control_task(std::move(shared), std::move(stream)));
}

}  // namespace ov::client
