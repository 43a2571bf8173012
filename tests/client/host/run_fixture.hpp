#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/host/control_loop.hpp"
#include "client/host/shared.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "testing/token/token_minter.hpp"
#include "tests/client/host/recording_delegate.hpp"

namespace ov::client::testing {

inline const std::string remote_id = "123456789";

// Runs `task` on the engine runtime and returns its result; for results
// that, like Result, have no default value.
template <class T>
T run_task(asio::awaitable<T> task) {
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
        co_return co_await std::move(inner);
    };
    auto result = Runtime::get().block_on(wrapped(std::move(task)));
    if (!result.ok()) throw std::runtime_error(result.error().text());
    return std::move(**result);
}

// One host run without a real server: the server's stream is an in-memory
// pipe the test writes to, and what the run sends the server stays in a
// queue the test reads. The endpoint is real and bound to loopback.
class RunFixture {
public:
    RunFixture() {
        auto [tx, rx] = make_bounded_queue<proto::ClientToServer>(64);
        to_server_.emplace(std::move(rx));
        auto endpoint = QuicEndpoint::bind(proto::SocketAddr(asio::ip::address_v4::loopback(), 0));
        EXPECT_TRUE(endpoint.ok());
        const proto::SocketAddr local = endpoint->local_endpoint();
        Trust trust{{signer.public_key()}, "", identity.secret, identity.public_key};
        shared = std::make_shared<Shared>(delegate, std::move(*endpoint), nullptr, std::move(tx),
                                          std::vector<proto::SocketAddr>{local}, std::move(trust), remote_id,
                                          proto::Fingerprint{7, 7, 7}, true);
        auto pipe = ov::testing::memory_pipe();
        server = std::move(pipe.send);
        spawn_control_loop(shared, std::move(pipe.recv));
    }

    // The server sends `message` to the host.
    void say(const proto::ServerToClient& message) {
        auto written = Runtime::get().block_on(proto::write_msg(*server, message));
        ASSERT_TRUE(written.ok() && written->ok());
    }

    // Returns once every message said before has been handled completely.
    void settle() {
        const std::string marker = "settled " + std::to_string(++settles_);
        say(proto::to_client::Error{proto::ErrorCode::Internal, marker});
        ASSERT_TRUE(delegate->wait_for("error " + marker));
    }

    // The next message the run queued for the server, waiting a little for it.
    std::optional<proto::ClientToServer> sent() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto message = to_server_->try_pop()) return message;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // What was queued for the server so far, without waiting.
    std::vector<proto::ClientToServer> sent_so_far() {
        std::vector<proto::ClientToServer> all;
        while (auto message = to_server_->try_pop()) all.push_back(std::move(*message));
        return all;
    }

    // Claims of a session token this run accepts.
    ov::testing::SessionClaims claims(std::string sid) const {
        ov::testing::SessionClaims claims;
        claims.sid = std::move(sid);
        claims.tgt = remote_id;
        claims.exp = ov::testing::unix_now() + 3600;
        claims.hk = identity.public_key;
        return claims;
    }

    proto::to_client::Incoming incoming(std::string session_id, std::string token,
                                        std::vector<proto::SocketAddr> viewer_addrs = {}) const {
        proto::to_client::Incoming message;
        message.session_id = std::move(session_id);
        message.user_id = "someone-else";
        message.mode = proto::SessionMode::Unattended;
        message.viewer_addrs = std::move(viewer_addrs);
        message.secret.fill(0x5a);
        message.session_token = std::move(token);
        return message;
    }

    // An Incoming for `session_id` whose token verifies.
    proto::to_client::Incoming valid_incoming(const std::string& session_id,
                                              std::vector<proto::SocketAddr> viewer_addrs = {}) const {
        return incoming(session_id, signer.mint(claims(session_id).to_json()), std::move(viewer_addrs));
    }

    ov::testing::TokenMinter signer;
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<Shared> shared;
    std::unique_ptr<ov::testing::MemorySendStream> server;

private:
    std::optional<QueueReceiver<proto::ClientToServer>> to_server_;
    int settles_ = 0;
};

}  // namespace ov::client::testing
