#include "client/wake/wake_request.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/host/host.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "proto/base/log.hpp"
#include "testing/netns/private_netns.hpp"
#include "testing/netns/udp_capture.hpp"
#include "tests/client/host/recording_delegate.hpp"
#include "tests/client/wake/magic_lines.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::Opening;
using ov::testing::Script;
using ov::testing::signal::ServerFixture;
using ov::testing::unix_now;
namespace to_client = proto::to_client;

const std::string helper_id = "111111111";
const std::string target_mac = "02:11:22:33:44:01";

std::string wake_token(const ServerFixture& fixture, const std::vector<std::string>& helpers) {
    return fixture.minter.mint({{"typ", "wake"},
                                {"tgt", "444444444"},
                                {"macs", {target_mac}},
                                {"helpers", helpers},
                                {"exp", unix_now() + 600}});
}

// Keeps every engine worker thread inside a handler of its own until
// destroyed, so that no other engine work runs meanwhile.
class HeldWorkers {
public:
    HeldWorkers() {
        for (int i = 0; i < Runtime::worker_threads; ++i) {
            asio::post(Runtime::get().executor(), [state = state_] {
                state->arrived.count_down();
                state->released.wait();
            });
        }
        state_->arrived.wait();
    }
    ~HeldWorkers() { state_->released.count_down(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

private:
    struct State {
        std::latch arrived{Runtime::worker_threads};
        std::latch released{1};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// What a failed wake said; "succeeded" when it did not fail.
std::string failure(const Result<std::uint32_t, CoreError>& woken) {
    if (woken.ok()) return "succeeded";
    EXPECT_EQ(woken.error().kind, CoreError::Kind::network);
    return woken.error().message;
}

TEST(Wake, GivesTheHelperCountTheServerAnswersOrTheServersReasonForNone) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Row {
        std::string name;
        Script script;
        std::optional<std::uint32_t> helpers;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"sent_after_an_unrelated_message", {{to_client::Pong{}, to_client::WakeSent{3}}}, 3u, ""},
        {"refused_by_the_server",
         {{to_client::Error{proto::ErrorCode::InvalidToken, "el token de activación ha caducado"}}},
         std::nullopt,
         "el token de activación ha caducado"},
        {"stream_ended_unanswered",
         {{to_client::Pong{}}, true},
         std::nullopt,
         "el servidor cerró la conexión"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServerFixture fixture;
        fixture.server->script(Opening::wake_request, row.script);
        const std::string token = wake_token(fixture, {helper_id});

        auto woken = wake(fixture.server->server_info(), token);
        if (row.helpers) {
            ASSERT_TRUE(woken.ok()) << woken.error().message;
            EXPECT_EQ(*woken, *row.helpers);
        } else {
            EXPECT_EQ(failure(woken), row.error);
        }
        auto request = fixture.server->received().wait_for_message<proto::to_server::WakeRequest>(5s);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->version, 4);
        EXPECT_EQ(request->wake_token, token);
    }
}

TEST(Wake, IsGivenUpWhenTheServerDoesNotAnswerInTime) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    fixture.server->script(Opening::wake_request, Script{});
    // A UDP port that takes packets and never answers: the dial itself hangs.
    asio::io_context unused;
    asio::ip::udp::socket deaf(unused, {asio::ip::address_v4::loopback(), 0});
    client::ServerInfo deaf_server = fixture.server->server_info();
    deaf_server.port = deaf.local_endpoint().port();

    struct Row {
        std::string name;
        client::ServerInfo server;
    };
    const std::vector<Row> rows = {{"silent_after_the_request", fixture.server->server_info()},
                                   {"silent_while_connecting", deaf_server}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto started = std::chrono::steady_clock::now();
        auto woken = wake(row.server, wake_token(fixture, {helper_id}), 300ms);
        const auto waited = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(failure(woken), "el servidor no respondió");
        EXPECT_GE(waited, 300ms);
        // Well before the transport's own idle timeout would have ended it.
        EXPECT_LT(waited, 10s);
    }
    EXPECT_TRUE(fixture.server->received().wait_for_message<proto::to_server::WakeRequest>(5s));
}

TEST(Wake, AServerWithAnotherCertificateIsUnreachableAndNoTextShowsTheToken) {
    OV_SIGNAL_TEST_ISOLATED();
    ServerFixture fixture;
    client::ServerInfo impostor = fixture.server->server_info();
    impostor.cert_sha256 = std::string(64, 'a');
    const std::string token = wake_token(fixture, {helper_id});

    const std::string error = failure(wake(impostor, token));
    EXPECT_TRUE(error.starts_with("no se pudo conectar con el servidor de Orvane: ")) << error;
    EXPECT_EQ(error.find(token), std::string::npos);
}

TEST(Wake, AnEndpointThatCannotBeMadeFailsUnderUdp) {
    OV_SIGNAL_TEST_ISOLATED();
    // The runtime and its socket machinery take their descriptors first; the
    // endpoint stays open so that none is freed while the limit is low.
    auto first = QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0});
    ASSERT_TRUE(first.ok());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::string error;
    {
        // The whole process is out of descriptors meanwhile: no engine work
        // may run then, as whatever needs one would fail (the sanitizers'
        // runtime does, the first time it checks a type).
        const HeldWorkers held;
        // Every descriptor below the lowest free one is taken: with that as
        // the limit, no socket can be opened.
        const int lowest_free = ::dup(0);
        ASSERT_GE(lowest_free, 0);
        ::close(lowest_free);
        rlimit exhausted = saved;
        exhausted.rlim_cur = static_cast<rlim_t>(lowest_free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);

        // Short: a held runtime would never answer.
        error = failure(wake(client::ServerInfo{"127.0.0.1", 9, std::string(64, '0')}, "token", 1s));
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    EXPECT_EQ(error, "UDP: bind UDP socket to 0.0.0.0: " + std::string(std::strerror(EMFILE)));
}

TEST(Wake, IsRefusedOnAnEngineThread) {
    std::promise<std::string> refusal;
    asio::post(Runtime::get().executor(), [&refusal] {
        refusal.set_value(failure(wake(client::ServerInfo{"127.0.0.1", 9, std::string(64, '0')}, "token")));
    });
    EXPECT_EQ(refusal.get_future().get(), "cannot block on the engine runtime from one of its threads");
}

// Waits until the log holds an info line `message` with `fragment`.
bool wait_for_log(const log::Capture& log, std::string_view message, std::string_view fragment) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log.contains(log::Level::info, message, {fragment})) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(Wake, ARegisteredHelperWakesTheTargetOnItsOwnNetworkOnly) {
    OV_RUN_IN_PRIVATE_NETNS();
    ASSERT_TRUE(ov::testing::ip("link set lo up"));
    ASSERT_TRUE(ov::testing::add_veth_pair("veth0", "veth1"));
    ASSERT_TRUE(ov::testing::ip("addr add 192.168.1.23/24 dev veth0"));
    ServerFixture fixture;
    auto delegate = std::make_shared<testing::RecordingDelegate>();
    Host helper(delegate);
    const IdentityKey identity = generate_identity_key();
    const auto& secret = identity.secret.bytes();
    const auto& key = fixture.minter.public_key();
    auto started = helper.start(fixture.server->server_info(), fixture.device_token(helper_id),
                                {secret.begin(), secret.end()}, {{key.begin(), key.end()}}, "");
    ASSERT_TRUE(started.ok()) << started.error().message;
    ov::testing::UdpCapture peer("veth1");
    ov::testing::UdpCapture loopback("lo");
    const log::Capture log;

    // Of the two helpers the token names, only the registered one is online.
    auto woken = wake(fixture.server->server_info(), wake_token(fixture, {helper_id, "999999999"}));
    ASSERT_TRUE(woken.ok()) << woken.error().message;
    EXPECT_EQ(*woken, 1u);

    ASSERT_TRUE(wait_for_log(log, "sent Wake-on-LAN packets", "packets=12"));
    EXPECT_EQ(testing::describe(peer.drain()),
              testing::expected_from("192.168.1.23", "192.168.1.255", {target_mac}));
    for (const std::string& line : testing::describe(loopback.drain())) {
        EXPECT_EQ(line.find(" magic "), std::string::npos) << line;
    }
    // Lets the closing tasks finish before the process exits.
    helper.stop();
    std::this_thread::sleep_for(250ms);
}

}  // namespace
}  // namespace ov::client
