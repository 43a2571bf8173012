// A viewer whose key or frames are wrong costs the host only that viewer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "proto/crypto/x25519.hpp"
#include "proto/messages/codec.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::logs_peer_failure;
using testing::SessionFixture;
namespace in = proto::to_host;
namespace out = proto::to_viewer;

TEST(HostPeerFaults, AHelloWithAnInvalidPublicKeyIsTurnedAwayAndNeverConnects) {
    SessionFixture f;
    ov::log::Capture log;
    // A low-order point, granted as the viewer's key: the grant and the Hello
    // agree, and only the key agreement can tell.
    const proto::PublicKey low_order{};
    auto viewer = ov::testing::ScriptedViewer::connect(f.server->server_info());
    ASSERT_TRUE(viewer.ok());
    ASSERT_TRUE((*viewer)->ask(f.grant("s-1", low_order)));
    auto info = (*viewer)->wait_peer_info(10s);
    ASSERT_TRUE(info);
    ASSERT_TRUE((*viewer)->open_direct(*info).ok());
    in::Hello hello = (*viewer)->hello(*info);
    hello.viewer_key = low_order;
    ASSERT_TRUE((*viewer)->send_plain(hello));

    EXPECT_THAT((*viewer)->wait_connection_closed(), ::testing::HasSubstr("closed by peer"));
    EXPECT_TRUE(logs_peer_failure(log, "invalid public key"));
    EXPECT_THAT(f.delegate->lines(), ::testing::Not(::testing::Contains(::testing::StartsWith("connected"))));
}

TEST(HostPeerFaults, ASealedFrameThatOpensButDoesNotDecodeIsSkipped) {
    std::vector<std::uint8_t> cut_short = proto::encode(proto::ViewerToHost(in::Clipboard{"hola"}));
    cut_short.pop_back();
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bodies = {
        {"empty", {}},
        {"unknown kind", {0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"cut short", cut_short},
    };
    SessionFixture f;
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;
    ASSERT_TRUE(viewer.next_of<out::ControlAllowed>(5s));
    std::uint64_t time = 1000;
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(proto::decode<proto::ViewerToHost>(body).ok()) << "the body must not decode";
        ASSERT_TRUE(viewer.send_sealed_bytes(body));
        // The frame used up its counter value: the next one still opens.
        ASSERT_TRUE(viewer.send(in::Ping{++time}));
        auto echo = viewer.next_of<out::Echo>(5s);
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->time_us, time);
    }
    // Nothing of the cut message reached the app, and the session goes on.
    EXPECT_THAT(f.delegate->lines(), ::testing::ElementsAre(::testing::StartsWith("connected s-1")));
}

}  // namespace
}  // namespace ov::client
