/*
 * Runs a real Host against a local signalling server and checks its life from start to stop:
 * argument checks, registration, replacement of a run, control permission and the admission of
 * viewers. HostFixture ties the parts together, with one signer whose key the server uses for
 * device tokens and the host for session tokens. Results are read from three places: the value
 * start returns, the messages the server received and the lines the delegate recorded. Most tests
 * keep the pointer from current() so they can still look at a run after the host has dropped it.
 * Scripts and stream limits on the server hold a registration at a chosen point.
 */
#include "client/host/host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <barrier>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/host/registration.hpp"
#include "client/host/viewer_feed.hpp"
#include "client/net/server_link.hpp"
#include "proto/tls/quic_tls_config.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "tests/client/host/run_fixture.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::Opening;
using ov::testing::Script;
using ov::testing::SignalServer;
using testing::RecordingDelegate;
using testing::remote_id;

using Bytes = std::vector<std::uint8_t>;

template <class T>
bool is(const ov::testing::Received& received) {
    // Being a plain function, is<T> can be passed as the matcher to HostFixture::received and to
    // the server's wait_for.
    return std::holds_alternative<T>(received.message);
}

// Waits until `connection` has ended and tells why.
std::string end_of(std::shared_ptr<QuicConnection> connection) {
    // The connection is passed as a parameter rather than captured, so the coroutine's own frame
    // keeps it alive until closed() has answered.
    return testing::run_task([](std::shared_ptr<QuicConnection> c) -> asio::awaitable<std::string> {
        Error ended = co_await c->closed();
        co_return ended.text();
    }(std::move(connection)));
}

// A Host, its recording delegate and a local signalling server that knows
// the host's device token.
class HostFixture {
public:
    // The defaults give a host and server that register normally; a test overrides just the limit
    // or transport it is about. The server is started in the body, after the signer whose public
    // key it needs to check device tokens.
    explicit HostFixture(
        HostSettings settings = {},
        std::shared_ptr<const proto::TransportConfig> server_transport = proto::transport_config(),
        PeerLimits peers = {})
        : host(delegate, settings, peers) {
        auto started = SignalServer::start({.token_key = signer.public_key(), .transport = server_transport});
        EXPECT_TRUE(started.ok()) << started.error().text();
        server = std::move(*started);
    }

    std::string mint_device_token() const {
        return signer.mint({{"typ", "device"},
                            {"sub", "device-1"},
                            {"rid", remote_id},
                            {"exp", ov::testing::unix_now() + 3600}});
    }

    // Lets a test spoil the server info, the secret or the keys one at a time; the device token is
    // always the fixture's valid one.
    Result<void, CoreError> start(ServerInfo info, Bytes secret, std::vector<Bytes> keys) {
        return host.start(std::move(info), device_token, std::move(secret), std::move(keys), "");
    }
    Result<void, CoreError> start() { return start(server->server_info(), secret(), {signing_key()}); }

    Bytes secret() const { return Bytes(identity.secret.bytes().begin(), identity.secret.bytes().end()); }
    Bytes signing_key() const { return Bytes(signer.public_key().begin(), signer.public_key().end()); }

    // A snapshot of what has arrived so far, without waiting. A test that expects a message still
    // on its way must use wait_for on the server's record first.
    std::vector<ov::testing::Received> received(bool (*match)(const ov::testing::Received&)) const {
        std::vector<ov::testing::Received> found;
        for (auto& r : server->received().all()) {
            if (match(r)) found.push_back(r);
        }
        return found;
    }

    // The order of these members matters. The device token's initializer mints with the signer, so
    // the signer comes first, and the host is built from the delegate. As the last member the host
    // is destroyed first, while the server and delegate still exist.
    ov::testing::TokenMinter signer;
    const std::string device_token = mint_device_token();
    IdentityKey identity = generate_identity_key();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<SignalServer> server;
    Host host;
};

TEST(HostStart, RegistersReportsTheRemoteIdOnTheCallersThreadThenSendsReady) {
    HostFixture f;
    std::thread::id reported_on;
    // A starting value that no real count would give, so the 0 expected below can only come from
    // the hook having run.
    std::size_t readies_when_reported = 99;
    // Runs inside start(), while the remote id is being reported, and so catches the thread and
    // the messages the server has at that moment.
    f.delegate->during_registered = [&] {
        reported_on = std::this_thread::get_id();
        readies_when_reported = f.received(is<proto::to_server::Ready>).size();
    };

    auto started = f.start();
    ASSERT_TRUE(started.ok()) << started.error().message;

    EXPECT_THAT(f.delegate->lines(), ::testing::ElementsAre("registered " + remote_id));
    EXPECT_EQ(reported_on, std::this_thread::get_id());
    EXPECT_EQ(readies_when_reported, 0u);

    // Ready may reach the server after start() has returned, hence the wait before the messages
    // are counted. Exactly two are expected, Register and then Ready.
    ASSERT_TRUE(f.server->received().wait_for(is<proto::to_server::Ready>, 10s));
    const auto all = f.server->received().all();
    ASSERT_EQ(all.size(), 2u);
    const auto& reg = std::get<proto::to_server::Register>(all[0].message);
    EXPECT_EQ(reg.version, 4);
    EXPECT_EQ(reg.device_token, f.device_token);
    // Every advertised address must carry the port of the run's own endpoint, since that is where
    // viewers dial. Loopback comes last, which the admission test below relies on when it dials
    // the last address.
    const std::uint16_t port = f.host.current()->endpoint.local_endpoint().port();
    ASSERT_FALSE(reg.addrs.empty());
    for (const auto& addr : reg.addrs) EXPECT_EQ(addr.port(), port);
    EXPECT_TRUE(reg.addrs.back().address().is_loopback());
    EXPECT_EQ(reg.addrs, f.host.current()->local_addrs);
    EXPECT_TRUE(is<proto::to_server::Ready>(all[1]));
}

TEST(HostStart, RefusedArgumentsLeaveTheRunningHostAlone) {
    HostFixture f;
    ASSERT_TRUE(f.start().ok());
    const auto first_run = f.host.current();

    const Bytes key = f.signing_key();
    const Bytes short_secret(31, 1);
    ServerInfo bad_pin = f.server->server_info();
    bad_pin.cert_sha256 = "abcd";
    // Taken from the parser itself, so the test demands that its text is passed on unchanged
    // without fixing the wording here.
    const std::string pin_error = proto::parse_fingerprint("abcd").error().text();
    struct Row {
        std::string name;
        ServerInfo server;
        Bytes secret;
        std::vector<Bytes> keys;
        std::string message;
    };
    // Rows with several wrong arguments pin the order of the checks: fingerprint, secret, length
    // of each key, and last whether there is a key at all. A list holding one empty key thus fails
    // on length, not as a missing key.
    const std::vector<Row> rows = {
        {"fingerprint_text", bad_pin, f.secret(), {key}, pin_error},
        {"secret_of_31_bytes",
         f.server->server_info(),
         short_secret,
         {key},
         "identity_secret: debe tener 32 bytes"},
        {"second_key_of_33_bytes",
         f.server->server_info(),
         f.secret(),
         {key, Bytes(33, 2)},
         "api_keys: debe tener 32 bytes"},
        {"no_key", f.server->server_info(), f.secret(), {}, "faltan las claves de la API"},
        {"all_wrong_fingerprint_first", bad_pin, short_secret, {}, pin_error},
        {"secret_before_keys",
         f.server->server_info(),
         short_secret,
         {Bytes(33, 2)},
         "identity_secret: debe tener 32 bytes"},
        {"bad_key_before_empty_check",
         f.server->server_info(),
         f.secret(),
         {Bytes()},
         "api_keys: debe tener 32 bytes"},
    };
    for (const auto& row : rows) {
        auto refused = f.start(row.server, row.secret, row.keys);
        ASSERT_FALSE(refused.ok()) << row.name;
        EXPECT_EQ(refused.error(), CoreError::invalid_argument(row.message)) << row.name;
        // The same pointer as before means the refusal came before the running host was stopped.
        // The single Register counted after the loop shows that no refused start reached the
        // server.
        EXPECT_EQ(f.host.current(), first_run) << row.name;
    }
    EXPECT_EQ(f.received(is<proto::to_server::Register>).size(), 1u);
    EXPECT_THAT(f.delegate->lines(), ::testing::ElementsAre("registered " + remote_id));
}

TEST(HostStart, FailedRegistrationIsANetworkErrorInTheServersWords) {
    struct Row {
        std::string name;
        Script script;
        std::string message;
    };
    // A script with no replies stands for two cases: with end_stream set the host reads the end of
    // the stream and reports None, without it the host hears nothing until its limit runs out.
    const std::vector<Row> rows = {
        {"server_error",
         {{proto::to_client::Error{proto::ErrorCode::VersionMismatch, "versión no admitida"}}},
         "versión no admitida"},
        {"other_message", {{proto::to_client::Pong{}}}, "respuesta inesperada del servidor: Some(Pong)"},
        {"stream_ended", {{}, true}, "respuesta inesperada del servidor: None"},
        {"silence", {}, "el servidor no respondió al registro"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An answer must decide well within the limit, which only the silent
        // server meets; a busy machine's stall must not make an answer late.
        const bool silent = row.script.replies.empty() && !row.script.end_stream;
        HostFixture f({.registration_answer_limit = silent ? 2s : 20s});
        // The first start meets an unscripted server and succeeds, so there is a run to lose. The
        // script then applies to the second registration, whose failure must leave the host with
        // no run, unlike a refused argument.
        ASSERT_TRUE(f.start().ok());
        f.server->script(Opening::register_host, row.script);

        auto failed = f.start();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), (CoreError{CoreError::Kind::network, row.message}));
        EXPECT_EQ(f.host.current(), nullptr) << "the earlier run was stopped";
        EXPECT_FALSE(f.host.has_viewer());
    }
}

TEST(HostStart, ServerWithAnotherCertificateIsUnreachable) {
    HostFixture f;
    ServerInfo other = f.server->server_info();
    // Sixty-four hex digits have the form of a fingerprint, so this gets past the argument check
    // that stops "abcd" and fails at the connection instead, as a network error.
    other.cert_sha256 = std::string(64, '0');
    auto failed = f.start(other, f.secret(), {f.signing_key()});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, CoreError::Kind::network);
    // Only the host's own prefix is compared; the rest is the connection's error text.
    EXPECT_TRUE(failed.error().message.starts_with("no se pudo conectar con el servidor de Orvane: "))
        << failed.error().message;
}

// A start on a thread of its own, which the test may stop meanwhile.
class BackgroundStart {
public:
    // The async policy forces a real thread; a deferred start would not begin until result() asked
    // for it. The future's destructor waits for that thread, so an object of this class must be
    // declared after its fixture to go first.
    explicit BackgroundStart(HostFixture& f)
        : f_(f), done_(std::async(std::launch::async, [&f] { return f.start(); })) {}

    // Makes sure the start is back before the fixture goes: shutting the
    // server ends a start that nothing else ends.
    ~BackgroundStart() {
        // Once result() has taken the value the future is no longer valid and there is nothing
        // left to end. Otherwise a zero wait asks whether the start is still running, and only
        // then is the server taken away.
        if (done_.valid() && done_.wait_for(0s) != std::future_status::ready) f_.server.reset();
    }

    // Running out of time does not cancel the start; it goes on and can be asked about again.
    bool back_within(std::chrono::milliseconds limit) {
        return done_.wait_for(limit) == std::future_status::ready;
    }
    // Blocks until the start is back and can be called once, as get() empties the future.
    Result<void, CoreError> result() { return done_.get(); }

private:
    HostFixture& f_;
    std::future<Result<void, CoreError>> done_;
};

TEST(HostStart, AServerThatGrantsNoStreamFailsTheStartAtItsLimit) {
    // With no stream granted the host cannot even send its Register. The 1 s limit must cover that
    // wait too, and the text is the same as for a server that stays silent.
    HostFixture f({.registration_answer_limit = 1s}, ov::testing::signal::transport_granting(0));
    BackgroundStart start(f);
    ASSERT_TRUE(start.back_within(20s)) << "the start is not back";
    auto failed = start.result();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), (CoreError{CoreError::Kind::network, "el servidor no respondió al registro"}));
    EXPECT_EQ(f.host.current(), nullptr);
    EXPECT_TRUE(f.delegate->lines().empty());
}

// The registration's own executor falls behind while the server's
// connection runs on: the limit still ends a server that grants no stream as
// one that does not answer, with the registration's text.
TEST(HostStart, AServerThatGrantsNoStreamFailsTheRegistrationWithItsTextWhenItsExecutorIsLate) {
    // Supplies just the server and a device token here. The registration is called directly,
    // without the Host, so that it can run on an executor the test controls.
    HostFixture f({}, ov::testing::signal::transport_granting(0));
    asio::io_context late;
    // Empty until the coroutine finishes, which tells a registration that is not back from one
    // that came back with an error.
    std::optional<Result<Registration>> registered;
    auto registering = [](std::optional<Result<Registration>>* out, ServerInfo server,
                          std::string token) -> asio::awaitable<void> {
        out->emplace(co_await register_host(std::move(server), std::move(token), 1s));
    };
    asio::co_spawn(asio::make_strand(late), registering(&registered, f.server->server_info(), f.device_token),
                   asio::detached);
    // Well after the dial, well before the limit, the executor is held until
    // the limit is long past.
    asio::steady_timer hold(late, 500ms);
    // The sleep blocks the one thread that runs this executor. Nothing on it moves from about 0.5
    // s to 3 s, while the registration's limit of 1 s passes in between.
    hold.async_wait([](asio::error_code) { std::this_thread::sleep_for(2500ms); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!registered && std::chrono::steady_clock::now() < deadline) late.run_one_for(100ms);
    // What the registration still has under way on the engine's threads
    // comes back to this executor before it goes.
    late.run_for(5s);

    ASSERT_TRUE(registered) << "the registration is not back";
    ASSERT_FALSE(registered->ok());
    EXPECT_EQ(registered->error().text(), "el servidor no respondió al registro");
}

TEST(HostStop, EndsAStartUnderWayWhereverItWaits) {
    struct Case {
        const char* name;
        std::uint64_t streams;
        std::optional<Script> answer;
    };
    // The two places a start can wait: for a stream to open, where no answer can matter, and for
    // the reply to a Register, where the empty script keeps the server silent.
    const Case cases[] = {
        {"the server grants no stream", 0, std::nullopt},
        {"the server does not answer", 16, Script{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Limits far beyond the waits below: only the stop ends the start.
        HostFixture f({.registration_answer_limit = 60s}, ov::testing::signal::transport_granting(c.streams));
        f.server->script(Opening::register_host, c.answer);
        BackgroundStart start(f);
        // Half a second without a result shows that the start really is waiting when the stop
        // comes.
        ASSERT_FALSE(start.back_within(500ms)) << "the start ended by itself";

        f.host.stop();
        ASSERT_TRUE(start.back_within(10s)) << "the stopped start is not back";
        auto stopped = start.result();
        ASSERT_FALSE(stopped.ok());
        // The error names the stop rather than a missing answer, so a caller can tell it from a
        // server that timed out.
        EXPECT_EQ(stopped.error(), (CoreError{CoreError::Kind::network, "host stopped"}));
        EXPECT_EQ(f.host.current(), nullptr);
        EXPECT_TRUE(f.delegate->lines().empty());
    }
}

TEST(HostStop, EndsAStartBegunBeforeItThatHasNotRegisteredItselfYet) {
    HostFixture f;
    ASSERT_TRUE(f.start().ok());
    const auto first = f.host.current();
    // A call into the delegate that needs control holds the run's gate: the
    // next start waits in ending the first run, before it registers.
    std::unique_lock control_call(first->control_gate);
    BackgroundStart start(f);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The current run turning null is the sign that the second start has taken the first run out
    // and gone on to end it, where the held gate stops it.
    while (f.host.current() != nullptr && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(f.host.current(), nullptr) << "the second start did not begin";

    // Called while the host has no current run, so the stop has to reach the start itself. The
    // gate is released only afterwards, so the start goes on with the stop already made.
    f.host.stop();
    control_call.unlock();
    ASSERT_TRUE(start.back_within(10s)) << "the stopped start is not back";
    auto stopped = start.result();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), (CoreError{CoreError::Kind::network, "host stopped"}));
    EXPECT_EQ(f.host.current(), nullptr);
    // Just the first run's Register: the stopped start gave up before sending its own.
    EXPECT_EQ(f.received(is<proto::to_server::Register>).size(), 1u);
}

TEST(HostStop, ClosesTheRunsEndpointAndTheStoppedRunReportsItsDisconnection) {
    HostFixture f;
    ASSERT_TRUE(f.start().ok());
    // Keeps the run reachable after the stop, so that its server connection can be asked why it
    // ended.
    const auto run = f.host.current();

    f.host.stop();
    // A second stop finds no run and must change nothing.
    f.host.stop();
    EXPECT_EQ(f.host.current(), nullptr);
    EXPECT_FALSE(f.host.has_viewer());

    EXPECT_THAT(end_of(run->server), ::testing::HasSubstr("host stopped"));
    // Two lines are expected, registered and then disconnected. The second may come after stop()
    // has returned, hence the wait.
    ASSERT_TRUE(f.delegate->wait_for_lines(2));
    EXPECT_TRUE(f.delegate->lines()[1].starts_with("disconnected ")) << f.delegate->lines()[1];
}

TEST(HostStart, ASecondStartReplacesTheRunWithAFreshIdentity) {
    HostFixture f;
    ASSERT_TRUE(f.start().ok());
    const auto first = f.host.current();
    ASSERT_TRUE(f.start().ok());
    const auto second = f.host.current();

    ASSERT_NE(first, second);
    // Each run makes its own certificate, so a fingerprint a viewer got from the first run does
    // not match the second.
    EXPECT_NE(first->fingerprint, second->fingerprint);
    EXPECT_NE(first->endpoint.local_endpoint().port(), second->endpoint.local_endpoint().port());
    EXPECT_THAT(end_of(first->server), ::testing::HasSubstr("host stopped"));
    // Three lines in all: a registration from each run and the first run's disconnection.
    EXPECT_TRUE(f.delegate->wait_for_lines(3));
    EXPECT_EQ(f.received(is<proto::to_server::Register>).size(), 2u);
}

TEST(HostStart, OverlappingStartsCloseTheRunTheyDisplace) {
    HostFixture f;
    // Both starts are past their stop and registered before either stores its run.
    std::barrier both_registered(2);
    // The hook runs on each caller's thread inside start(), so the barrier holds both starts there
    // until the second arrives. Neither can finish alone.
    f.delegate->during_registered = [&] { both_registered.arrive_and_wait(); };

    std::thread other([&] { EXPECT_TRUE(f.start().ok()); });
    EXPECT_TRUE(f.start().ok());
    other.join();

    // The displaced run is closed, so its control loop ends.
    ASSERT_TRUE(f.delegate->wait_for_lines(3));
    EXPECT_TRUE(f.delegate->lines()[2].starts_with("disconnected ")) << f.delegate->lines()[2];
    // Either start may be the one that stays; the test only asks that one run is left.
    ASSERT_NE(f.host.current(), nullptr);
}

TEST(HostControl, TheLastSettingIsRememberedAcrossRuns) {
    HostFixture f;
    // Set before there is any run, so the host itself must keep the value and hand it to the run
    // it creates.
    f.host.set_control_allowed(false);
    ASSERT_TRUE(f.start().ok());
    EXPECT_FALSE(f.host.current()->control_allowed);
    ASSERT_TRUE(f.start().ok());
    EXPECT_FALSE(f.host.current()->control_allowed);
    f.host.set_control_allowed(true);
    EXPECT_TRUE(f.host.current()->control_allowed);
    f.host.stop();
    // The same again between two runs: the run that was stopped held true, and the next must start
    // with false.
    f.host.set_control_allowed(false);
    ASSERT_TRUE(f.start().ok());
    EXPECT_FALSE(f.host.current()->control_allowed);
}

TEST(HostControl, ARunThatEndedNeverControlsAgain) {
    struct Case {
        const char* what;
        void (*end_run)(HostFixture&);
    };
    const Case cases[] = {
        {"stop", [](HostFixture& f) { f.host.stop(); }},
        {"start again", [](HostFixture& f) { EXPECT_TRUE(f.start().ok()); }},
    };
    // Both ways of ending a run are tried, because a run replaced by a new start must lose control
    // just as a stopped one does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFixture f;
        ASSERT_TRUE(f.start().ok());
        const auto run = f.host.current();
        ASSERT_TRUE(run->control_allowed);
        c.end_run(f);
        // Checked on the kept pointer, as current() no longer gives this run: ending it clears the
        // permission by itself.
        EXPECT_FALSE(run->control_allowed);
        // A switch that found the run just before it ended.
        set_control_allowed(*run, true);
        // The late switch was made on the run directly, past the host, so the run must refuse it
        // by remembering that it has ended.
        EXPECT_FALSE(run->control_allowed);
    }
}

// A viewer of the local server: its own endpoint and server link.
struct TestViewer {
    explicit TestViewer(const SignalServer& server) {
        // Port 0 lets the system pick a free one, so viewers in tests running side by side do not
        // collide.
        auto bound = QuicEndpoint::bind(proto::SocketAddr(asio::ip::address_v4::loopback(), 0));
        EXPECT_TRUE(bound.ok());
        endpoint.emplace(std::move(*bound));
        auto connected = testing::run_task(connect_server(*endpoint, server.server_info()));
        EXPECT_TRUE(connected.ok());
        link.emplace(std::move(*connected));
    }

    void send(proto::ClientToServer message) { EXPECT_TRUE(link->sender.push_blocking(std::move(message))); }

    proto::ServerToClient next() {
        // An error and a stream that has ended both throw, so callers can use the message without
        // checking, and gtest reports the exception as a failure.
        auto message = testing::run_task(proto::read_msg<proto::ServerToClient>(*link->recv));
        if (!message.ok() || !*message) throw std::runtime_error("the server said nothing");
        return **message;
    }

    // Declared before the link so that it is destroyed after it. Both are optional because they
    // are filled in the constructor's body, once the bind and the connection have succeeded.
    std::optional<QuicEndpoint> endpoint;
    std::optional<ServerLink> link;
};

TEST(HostAdmission, AcceptTellsTheServerTheCurrentCertificateAndAddressesAndStartRelayJoinsWithTheSecret) {
    HostFixture f;
    ASSERT_TRUE(f.start().ok());
    TestViewer viewer(*f.server);

    // The session token is signed by the fixture's signer, whose key the host was given at start.
    // It names the host twice, by remote id in tgt and by identity public key in hk.
    ov::testing::SessionClaims claims;
    claims.sid = "session-9";
    claims.tgt = remote_id;
    claims.exp = ov::testing::unix_now() + 3600;
    claims.hk = f.identity.public_key;
    viewer.send(proto::to_server::Connect{4, f.signer.mint(claims.to_json()), {}});
    // The host must know the session before accept() can name it, so the test waits for the
    // delegate to hear of it.
    ASSERT_TRUE(f.delegate->wait_for("incoming session-9 Ana attended"));

    f.host.accept("session-9");
    const auto peer_info = std::get<proto::to_client::PeerInfo>(viewer.next());
    const auto accept = f.server->received().wait_for_message<proto::to_server::Accept>(10s);
    ASSERT_TRUE(accept.has_value());
    EXPECT_EQ(accept->session_id, "session-9");
    EXPECT_EQ(accept->addrs, f.host.current()->local_addrs);
    // The viewer gets the fingerprint the host put in its Accept, passed on by the server, and
    // pins the host's certificate with it.
    EXPECT_EQ(peer_info.cert_sha256, accept->cert_sha256);

    // The fingerprint pins the certificate the host presents right now, on
    // the advertised port, for the peer protocol.
    auto pinned = proto::client_config(accept->cert_sha256, proto::alpn_bytes("ov-peer/1"));
    ASSERT_TRUE(pinned.ok());
    // The last address is the loopback one, which can be dialled whatever networks the machine
    // has.
    auto dialled = testing::run_task(viewer.endpoint->connect(accept->addrs.back(), *pinned, "orvane"));
    ASSERT_TRUE(dialled.ok()) << dialled.error().text();

    viewer.send(proto::to_server::RelayRequest{"session-9"});
    const auto join = f.server->received().wait_for_message<proto::to_server::JoinRelay>(10s);
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ(join->session_id, "session-9");
    // The host joins the relay with the same secret the viewer was given in its PeerInfo, so both
    // sides hold the same value for this session.
    EXPECT_EQ(join->secret, peer_info.secret);
}

TEST(HostAdmission, ARelayStreamTheServerDoesNotGrantEndsTheJoinAtTheHelloLimit) {
    // One stream at a time: the control stream holds it.
    HostFixture f({}, ov::testing::signal::transport_granting(1), {.hello_limit = 1s});
    ASSERT_TRUE(f.start().ok());
    TestViewer viewer(*f.server);

    ov::testing::SessionClaims claims;
    claims.sid = "session-3";
    claims.tgt = remote_id;
    claims.exp = ov::testing::unix_now() + 3600;
    claims.hk = f.identity.public_key;
    viewer.send(proto::to_server::Connect{4, f.signer.mint(claims.to_json()), {}});
    ASSERT_TRUE(f.delegate->wait_for("incoming session-3 Ana attended"));
    f.host.accept("session-3");
    // PeerInfo shows that the server has handled the accept, so the relay request that follows is
    // for an accepted session.
    ASSERT_TRUE(std::holds_alternative<proto::to_client::PeerInfo>(viewer.next()));

    viewer.send(proto::to_server::RelayRequest{"session-3"});
    // The 1000 ms in the text is the hello_limit set above. The 20 s only bound the test's own
    // wait on a slow machine.
    EXPECT_TRUE(f.delegate->wait_for("error relay: the peer granted no stream in time: waited 1000 ms", 20s))
        << ::testing::PrintToString(f.delegate->lines());
}

}  // namespace
}  // namespace ov::client
