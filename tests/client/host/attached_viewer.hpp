#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/host/shared.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/lib/identity.hpp"
#include "testing/engines/session_delegate.hpp"

namespace ov::client::testing {

// A viewer channel whose control queue and end latch the test holds in
// place of a session's writer and loop.
struct TestChannel {
    explicit TestChannel(std::size_t control_capacity = 32)
        : TestChannel(make_bounded_queue<proto::HostToViewer>(control_capacity)) {}

    explicit TestChannel(
        std::pair<QueueSender<proto::HostToViewer>, QueueReceiver<proto::HostToViewer>> control) {
        auto end = make_bounded_queue<EndRequest>(1);
        sender = control.first;
        channel = std::make_shared<ViewerChannel>(std::move(control.first), std::move(end.first));
        to_viewer.emplace(std::move(control.second));
        ends.emplace(std::move(end.second));
    }

    QueueSender<proto::HostToViewer> sender;
    std::shared_ptr<ViewerChannel> channel;
    std::optional<QueueReceiver<proto::HostToViewer>> to_viewer;
    std::optional<QueueReceiver<EndRequest>> ends;
};

// The state of a run with no server, reporting to `delegate`. The caller
// closes its endpoint when done.
inline std::shared_ptr<Shared> make_serverless_run(std::shared_ptr<ov::testing::SessionDelegate> delegate) {
    auto server = make_bounded_queue<proto::ClientToServer>(4);
    auto endpoint = QuicEndpoint::bind(proto::SocketAddr(asio::ip::address_v4::loopback(), 0));
    EXPECT_TRUE(endpoint.ok());
    IdentityKey identity = generate_identity_key();
    Trust trust{{SigningKey{}}, "", std::move(identity.secret), identity.public_key};
    return std::make_shared<Shared>(std::move(delegate), std::move(*endpoint), nullptr,
                                    std::move(server.first), std::vector<proto::SocketAddr>{},
                                    std::move(trust), "123456789", proto::Fingerprint{}, true);
}

// A run with no server and a recording delegate, to which tests attach
// viewer channels of their own.
struct RunState {
    RunState() : shared(make_serverless_run(delegate)) {}
    ~RunState() { shared->endpoint.close(0, ""); }

    void attach(const std::string& session_id, const TestChannel& channel) {
        std::lock_guard lock(shared->viewer_mutex);
        shared->viewer = ViewerLink{session_id, channel.channel};
    }

    std::shared_ptr<ov::testing::SessionDelegate> delegate = std::make_shared<ov::testing::SessionDelegate>();
    std::shared_ptr<Shared> shared;
};

}  // namespace ov::client::testing
