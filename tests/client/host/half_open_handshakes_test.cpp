// Handshakes that a path lets no further than their Initials, held by the
// dozen from many addresses: they fill every handshake place of the host's
// endpoint or the signalling server's, and a prompt viewer still gets in at
// once, directly.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "testing/peers/half_open_handshakes.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::HalfOpenHandshakes;
using ov::testing::ScriptedViewer;
using testing::SessionFixture;

// Every handshake place of an endpoint, four from each of sixteen addresses.
constexpr std::size_t held_handshakes = 64;
constexpr std::size_t held_per_address = 4;
// What a viewer with a good path gets in within.
constexpr auto prompt = 1s;

std::chrono::steady_clock::duration time_of(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
}

TEST(HalfOpenHandshakes, APromptViewerStillReachesTheSignallingServer) {
    SessionFixture f;
    const ServerInfo server = f.server_info();
    HalfOpenHandshakes held({asio::ip::make_address(server.host), server.port}, "ov-signal/1",
                            held_handshakes, held_per_address);

    Result<std::unique_ptr<ScriptedViewer>> viewer = Error("not tried");
    const auto took = time_of([&] { viewer = ScriptedViewer::connect(server); });
    ASSERT_TRUE(viewer.ok()) << viewer.error().text();
    EXPECT_LT(took, prompt);
}

TEST(HalfOpenHandshakes, APromptViewerStillReachesTheHostDirectly) {
    SessionFixture f;
    auto asked = f.ask("s-1");
    HalfOpenHandshakes held({asio::ip::address_v4::loopback(), asked.info.host_addrs.at(0).port()},
                            "ov-peer/1", held_handshakes, held_per_address);

    Result<void> opened = Error("not tried");
    const auto took = time_of([&] { opened = asked.viewer->open_direct(asked.info); });
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_LT(took, prompt);
    ASSERT_TRUE(asked.viewer->send_plain(asked.viewer->hello(asked.info)));
    EXPECT_TRUE(asked.viewer->finish_handshake(f.identity.public_key, "s-1").ok());
    EXPECT_TRUE(f.delegate->wait_for("connected s-1"));
}

}  // namespace
}  // namespace ov::client
