// A party with sixteen networks keeps taking the handshake places of the
// host's endpoint and of the signalling server's, without end: its clients
// answer the Retry, replay the Initial that carried their token and dial
// afresh once their handshake is given up. Once it holds every place, a
// viewer 50 ms away still gets in at once, every time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "testing/impairment/impairment_relay.hpp"
#include "testing/peers/handshake_churn.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::HandshakeChurn;
using ov::testing::Impairment;
using ov::testing::ImpairmentRelay;
using ov::testing::ScriptedViewer;
using testing::SessionFixture;

constexpr int dials = 10;
// What a viewer 100 ms of round trip away gets in within, Retry included.
constexpr auto prompt = 2s;
// On an idle machine the churn takes every place of an endpoint in a few
// milliseconds; on a busy one it gets there as the machine lets it. It is
// given up on only once it has held no more places than before for this long.
constexpr auto churn_patience = 20s;
// An endpoint's handshake places.
constexpr std::size_t handshake_places = 64;
const Impairment delayed{.delay = 50ms};
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer slows the churn's clients too much to keep every place
// taken, and a test without that shows nothing.
constexpr bool churn_fills_the_places = false;
#else
constexpr bool churn_fills_the_places = true;
#endif

std::chrono::steady_clock::duration time_of(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
}

// A dial that was not prompt, for the failure's message: how long it took
// and how many places the churn held just after.
std::string slow_dial(std::chrono::steady_clock::duration took, const HandshakeChurn& churn) {
    return " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
           " ms (the churn held " + std::to_string(churn.handshakes_held()) + ")";
}

ImpairmentRelay::Options delayed_path() {
    return {.up = delayed, .down = delayed};
}

TEST(HandshakeChurn, AViewer50MsAwayReachesTheSignallingServerPromptlyEveryTime) {
    if (!churn_fills_the_places) GTEST_SKIP() << "the churn cannot keep the places taken here";
    SessionFixture f;
    const ServerInfo server = f.server_info();
    const asio::ip::udp::endpoint target(asio::ip::make_address(server.host), server.port);
    ImpairmentRelay path(target, delayed_path());
    ServerInfo through = server;
    through.host = path.address().address().to_string();
    through.port = path.address().port();

    HandshakeChurn churn(target, "ov-signal/1", {});
    ASSERT_TRUE(churn.wait_until_held(handshake_places, churn_patience))
        << "the churn never filled the server's places: " << churn.handshakes_held();
    int prompt_dials = 0;
    std::string slow_dials;
    for (int i = 0; i < dials; ++i) {
        Result<std::unique_ptr<ScriptedViewer>> viewer = Error("not tried");
        const auto took = time_of([&] { viewer = ScriptedViewer::connect(through); });
        EXPECT_TRUE(viewer.ok()) << viewer.error().text();
        if (viewer.ok() && took < prompt) {
            ++prompt_dials;
        } else {
            slow_dials += slow_dial(took, churn);
        }
    }
    EXPECT_EQ(prompt_dials, dials) << "dials not prompt:" << slow_dials;
    RecordProperty("prompt_dials", prompt_dials);
    EXPECT_TRUE(churn.wait_until_held(handshake_places, churn_patience))
        << "the churn no longer filled the server's places: " << churn.handshakes_held();
}

TEST(HandshakeChurn, AViewer50MsAwayReachesTheHostDirectlyPromptlyEveryTime) {
    if (!churn_fills_the_places) GTEST_SKIP() << "the churn cannot keep the places taken here";
    SessionFixture f;
    auto first = f.ask("s-0");
    const asio::ip::udp::endpoint host_at(asio::ip::address_v4::loopback(),
                                          first.info.host_addrs.at(0).port());
    ImpairmentRelay path(host_at, delayed_path());

    HandshakeChurn churn(host_at, "ov-peer/1", {});
    ASSERT_TRUE(churn.wait_until_held(handshake_places, churn_patience))
        << "the churn never filled the host's places: " << churn.handshakes_held();
    int prompt_dials = 0;
    std::string slow_dials;
    for (int i = 1; i <= dials; ++i) {
        // Asked through the signalling server, which the churn leaves alone here.
        auto asked = f.ask("s-" + std::to_string(i));
        asked.info.host_addrs = {path.address()};
        Result<void> opened = Error("not tried");
        const auto took = time_of([&] { opened = asked.viewer->open_direct(asked.info); });
        EXPECT_TRUE(opened.ok()) << opened.error().text();
        if (opened.ok() && took < prompt) {
            ++prompt_dials;
        } else {
            slow_dials += slow_dial(took, churn);
        }
    }
    EXPECT_EQ(prompt_dials, dials) << "dials not prompt:" << slow_dials;
    RecordProperty("prompt_dials", prompt_dials);
    EXPECT_TRUE(churn.wait_until_held(handshake_places, churn_patience))
        << "the churn no longer filled the host's places: " << churn.handshakes_held();
}

}  // namespace
}  // namespace ov::client
