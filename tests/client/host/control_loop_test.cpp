/*
 * Feeds a host's control loop messages from the server and checks what comes out: the lines its
 * delegate records, the messages sent back to the server and the set of pending sessions. A test
 * says its messages, then settles the run before it looks at the results. Settling leaves a
 * numbered "error settled N" line in the delegate's record, which is why that line stands in the
 * expected lists next to the real reports.
 */
#include "client/host/control_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "proto/base/log.hpp"
#include "testing/netns/private_netns.hpp"
#include "tests/client/host/run_fixture.hpp"

namespace ov::client {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RunFixture;

// Uses EXPECT and returns an empty Reject on failure, so a missing or different message is
// reported here and the caller's comparisons still run on a valid object.
proto::to_server::Reject expect_reject(std::optional<proto::ClientToServer> message) {
    EXPECT_TRUE(message.has_value());
    if (!message) return {};
    auto* reject = std::get_if<proto::to_server::Reject>(&*message);
    EXPECT_NE(reject, nullptr) << proto::debug_string(*message);
    return reject ? *reject : proto::to_server::Reject{};
}

TEST(ControlLoop, VerifiedIncomingIsKeptWaitingAndReportedWithTheTokensLabelAndMode) {
    RunFixture run;
    run.say(run.valid_incoming("session-1"));
    run.settle();

    // The message's own user id and mode (Unattended) count for nothing.
    EXPECT_THAT(run.delegate->lines(), ElementsAre("incoming session-1 Ana attended", "error settled 1"));
    EXPECT_EQ(run.shared->pending.size(), 1u);
    // The error serves as a probe: it shows that the entry waits without having been accepted.
    EXPECT_EQ(run.shared->pending.relay_secret("session-1").error().message(), "sesión no aceptada");
    EXPECT_THAT(run.sent_so_far(), IsEmpty());
}

TEST(ControlLoop, SecondIncomingWithTheSameIdReplacesTheEntryAndAsksAgain) {
    RunFixture run;
    run.say(run.valid_incoming("session-1"));
    run.settle();
    // Accepting the first entry is what gives the last check its force: without it, the entry
    // would be unaccepted whether or not it was replaced.
    ASSERT_TRUE(run.shared->pending.accept("session-1"));

    auto claims = run.claims("session-1");
    claims.lbl = "Luis";
    claims.mode = "unattended";
    run.say(run.incoming("session-1", run.signer.mint(claims.to_json())));
    run.settle();

    EXPECT_THAT(run.delegate->lines(), ElementsAre("incoming session-1 Ana attended", "error settled 1",
                                                   "incoming session-1 Luis unattended", "error settled 2"));
    EXPECT_EQ(run.shared->pending.size(), 1u);
    // The acceptance given to Ana's entry must not pass to Luis's, although both have the same
    // session id.
    EXPECT_EQ(run.shared->pending.relay_secret("session-1").error().message(), "sesión no aceptada");
}

// The token is made by a function because it depends on the signer and claims of the row's own
// run; `error` is the cause expected in the log, not the reason sent to the server.
struct Unverifiable {
    std::string name;
    std::function<std::string(RunFixture&)> token;
    std::string error;
};

TEST(ControlLoop, UnverifiableSessionIsRejectedAndLoggedAndNeverReachesTheApplication) {
    const std::vector<Unverifiable> rows = {
        {"not_a_token", [](RunFixture&) { return std::string("garbage"); }, "token mal formado"},
        {"other_session_id",
         [](RunFixture& run) { return run.signer.mint(run.claims("session-2").to_json()); },
         "sesión cambiada"},
        {"expired",
         [](RunFixture& run) {
             auto claims = run.claims("session-1");
             // An hour in the past, signed by the run's own signer, so expiry is the one thing
             // wrong with this token.
             claims.exp = ov::testing::unix_now() - 3600;
             return run.signer.mint(claims.to_json());
         },
         "la sesión ha caducado"},
        {"signed_by_someone_else",
         [](RunFixture& run) {
             // The claims are those of a valid session; only the signing key differs.
             ov::testing::TokenMinter stranger;
             return stranger.mint(run.claims("session-1").to_json());
         },
         "la sesión no está firmada por Orvane"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture run;
        // Capturing starts before the message is said, so the warning cannot be missed.
        log::Capture log;
        run.say(run.incoming("session-1", row.token(run)));
        run.settle();

        const auto reject = expect_reject(run.sent());
        EXPECT_EQ(reject.session_id, "session-1");
        // The server gets the same general reason for each row, while the specific cause is looked
        // for in the log.
        EXPECT_EQ(reject.reason, "La sesión no se pudo verificar");
        EXPECT_TRUE(log.contains(log::Level::warn, "rejected unverifiable session", {row.error}));
        // The settling line stands alone, so the application was never asked about the session.
        EXPECT_THAT(run.delegate->lines(), ElementsAre("error settled 1"));
        EXPECT_EQ(run.shared->pending.size(), 0u);
    }
}

TEST(ControlLoop, ServerErrorIsPassedOnAndMessagesWithoutMeaningChangeNothing) {
    RunFixture run;
    namespace msg = proto::to_client;
    run.say(msg::Registered{"987654321", {}});
    run.say(msg::Welcome{});
    run.say(msg::PeerInfo{});
    run.say(msg::Pong{});
    run.say(msg::WakeSent{3});
    run.say(msg::Error{proto::ErrorCode::Offline, "el equipo no está conectado"});
    // A valid session after the error shows that neither it nor the messages before it stopped the
    // loop.
    run.say(run.valid_incoming("session-1"));
    run.settle();

    EXPECT_THAT(run.delegate->lines(), ElementsAre("error el equipo no está conectado",
                                                   "incoming session-1 Ana attended", "error settled 1"));
    EXPECT_THAT(run.sent_so_far(), IsEmpty());
}

TEST(ControlLoop, EndOfTheServerLinkIsReportedOnceWithItsReason) {
    struct Row {
        std::string name;
        std::function<void(RunFixture&)> end;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"finished", [](RunFixture& run) { (void)Runtime::get().block_on(run.server->finish()); },
         "el servidor cerró la conexión"},
        {"read_failure", [](RunFixture& run) { run.server->fail_reads(Error("connection lost")); },
         "read message length: connection lost"},
        // Tag 9 is no ServerToClient message; what follows it is never read.
        {"unknown_message",
         [](RunFixture& run) {
             auto written = Runtime::get().block_on(proto::write_frame(*run.server, {0, 0, 0, 0, 9}));
             ASSERT_TRUE(written.ok() && written->ok());
             (void)Runtime::get().block_on(proto::write_msg(
                 *run.server,
                 proto::ServerToClient(proto::to_client::Error{proto::ErrorCode::Internal, "never read"})));
         },
         "decode message: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture run;
        row.end(run);
        ASSERT_TRUE(run.delegate->wait_for_lines(1));
        // Letting go of the server's end and of the run before reading the lines gives a second
        // report, made during teardown, the chance to show up in the count.
        run.server.reset();
        run.shared.reset();

        const auto lines = run.delegate->lines();
        ASSERT_EQ(lines.size(), 1u) << lines.back();
        // Compares only the beginning, since the unknown message's row gives just the "decode
        // message: " prefix and leaves the detail after it open.
        EXPECT_TRUE(lines[0].starts_with("disconnected " + row.reason)) << lines[0];
    }
}

TEST(ControlLoop, SessionsBeyondThePendingLimitAreRefused) {
    RunFixture run;
    for (std::size_t i = 0; i < PendingSessions::capacity; ++i)
        run.say(run.valid_incoming("s" + std::to_string(i)));
    run.say(run.valid_incoming("one-too-many"));
    run.settle();

    const auto reject = expect_reject(run.sent());
    EXPECT_EQ(reject.session_id, "one-too-many");
    EXPECT_EQ(reject.reason, "Demasiadas sesiones pendientes");
    // One line for each session kept plus the settling line; the refused session adds none, so the
    // application never hears of it.
    EXPECT_EQ(run.delegate->lines().size(), PendingSessions::capacity + 1);
    EXPECT_EQ(run.shared->pending.size(), PendingSessions::capacity);
}

TEST(ControlLoop, WakeSendsTheMagicPacketsOffTheLoop) {
    OV_RUN_IN_PRIVATE_NETNS();
    RunFixture run;
    log::Capture log;
    // Two addresses that differ in their last byte, matching the computers=2 looked for in the
    // log.
    run.say(
        proto::to_client::Wake{{{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f}}});
    // The loop goes on while the packets are being sent.
    run.settle();

    // Settling says nothing about the packets, which are sent off the loop, so the log is polled
    // every 20 ms for up to 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.contains(log::Level::info, "sent Wake-on-LAN packets", {"computers=2"}) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The wait also ends at its deadline, so the log is checked once more to turn a timeout into a
    // failure.
    EXPECT_TRUE(log.contains(log::Level::info, "sent Wake-on-LAN packets", {"computers=2"}));
}

}  // namespace
}  // namespace ov::client
