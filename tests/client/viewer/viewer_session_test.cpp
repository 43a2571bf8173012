/*
 * Runs a real viewer against a scripted host and a scripted server, both held by a `Rig`, and
 * checks what reaches each side. A typical test connects, waits for the host's hello, lets the
 * host send its first message and then reads the events that the rig's delegate recorded. The
 * host's first message matters: until it arrives, no "connected" event is expected. The tests
 * cover direct and relayed sessions, failures before a session, the ways a session ends, and the
 * queue that holds messages until a session starts.
 */
#include "client/viewer/viewer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "proto/crypto/x25519.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::HelloAnswer;
using testing::Rig;
using testing::ScriptedHost;
using testing::ScriptedHostOptions;
using testing::signal::must;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;
namespace to_client = proto::to_client;

// Limit for the rig's waits. The 500ms limits of the silent cases must stay well below it so that
// the viewer reports first, while the 20s and 60s ones lie above it on purpose: a case that needed
// them to run out would fail here.
constexpr auto wait = 10000ms;

bool is_ping(const proto::ViewerToHost& message) {
    return std::holds_alternative<to_host::Ping>(message);
}

// Equal arguments give equal frames, so a test can build the expected frame again instead of
// keeping the one it sent. Only sequence 0 is a keyframe and carries parameter sets.
proto::VideoFrame frame(std::uint64_t sequence, std::size_t size) {
    proto::VideoFrame f;
    f.sequence = sequence;
    f.keyframe = sequence == 0;
    f.codec = proto::VideoCodec::H264;
    f.width = 1280;
    f.height = 720;
    if (f.keyframe) f.parameter_sets = {{0x67, 1, 2}, {0x68, 3}};
    f.data.resize(size);
    // The cast keeps the low eight bits: with sequence 5, byte 40 is 280 + 5 = 285, stored as 29.
    // Adding the sequence makes neighbouring frames differ in content too.
    for (std::size_t i = 0; i < size; ++i) f.data[i] = static_cast<std::uint8_t>(i * 7 + sequence);
    f.capture_us = 1000 + sequence;
    return f;
}

// One long session in order: hello, first message, host to viewer, viewer to host, round trip,
// close. Later steps rely on the state left by earlier ones.
TEST(ViewerEngine, HoldsADirectSessionWithTheHost) {
    OV_SIGNAL_TEST_ISOLATED();
    Rig rig;
    // Set before connecting, because the hello that the host receives carries this list.
    rig.viewer->set_supported_codecs({proto::VideoCodec::H264});
    rig.viewer->set_supported_codecs({});  // ignored: the list stays
    ASSERT_TRUE(rig.connect().ok());

    auto hello = rig.host->wait_hello(wait);
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->matches_session);
    EXPECT_TRUE(hello->direct);
    EXPECT_EQ(hello->hello.viewer_key, rig.viewer_key);
    EXPECT_EQ(hello->hello.codecs, std::vector{proto::VideoCodec::H264});

    // The host speaks first; its first message establishes the session.
    ASSERT_TRUE(
        rig.host->send(to_viewer::Displays{{{1, "Principal", 2560, 1440}, {2, "Lateral", 1920, 1080}}, 1}));
    auto connected = rig.delegate->wait_for("connected", wait);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->flag);
    // Both ends must come to the same code. `wait_code` gives an optional, so a timeout compares
    // unequal and fails instead of being dereferenced.
    EXPECT_EQ(std::optional(connected->text), rig.host->wait_code(wait));
    // The whole list is compared, so a direct session must not show the relay's status as well.
    EXPECT_EQ(rig.statuses(),
              (std::vector<std::string>{"Conectando con el servidor…", "Esperando al otro equipo…",
                                        "Abriendo conexión directa…"}));

    std::vector<proto::VideoFrame> sent;
    for (std::uint64_t i = 0; i < 12; ++i) {
        // Frame 5 has 3,000,000 bytes between small ones (frame 11 has 1000 + 11 * 97 = 2067), so
        // a large message must neither be damaged nor disturb the order of those after it.
        sent.push_back(frame(i, i == 5 ? 3'000'000 : 1000 + i * 97));
        ASSERT_TRUE(rig.host->send(to_viewer::Frame{sent.back()}));
    }
    ASSERT_TRUE(rig.host->send(to_viewer::ControlAllowed{true}));
    ASSERT_TRUE(rig.host->send(to_viewer::Clipboard{"texto del otro equipo"}));
    // The clipboard is the last message sent, so once it shows up the frames and the permission
    // must have been delivered too and can be read without waits of their own.
    ASSERT_TRUE(rig.delegate->wait_for("clipboard", wait));
    std::vector<proto::VideoFrame> shown;
    for (const Event& event : rig.delegate->of_kind("frame")) shown.push_back(*event.frame);
    EXPECT_EQ(shown, sent);
    EXPECT_EQ(rig.delegate->of_kind("displays").at(0).displays.size(), 2u);
    EXPECT_TRUE(rig.delegate->of_kind("control_allowed").at(0).flag);
    EXPECT_EQ(rig.delegate->of_kind("clipboard").at(0).text, "texto del otro equipo");

    // The viewer's messages reach the host in order; a resolution only once allowed.
    rig.viewer->send_input(proto::input::MouseMove{0.25f, 0.75f});
    // Too early: the host has not allowed resolutions yet. This size must be missing from the list
    // compared below.
    rig.viewer->set_resolution(1024, 768);
    rig.viewer->send_clipboard("hola");
    rig.viewer->request_keyframe();
    rig.viewer->select_display(2);
    ASSERT_TRUE(rig.host->send(to_viewer::ResolutionAllowed{}));
    // Polls the query for about five seconds (500 times 10ms), because `set_resolution` has an
    // effect only after the viewer has handled the permission.
    for (int i = 0; i < 500 && !rig.viewer->can_set_resolution(); ++i) std::this_thread::sleep_for(10ms);
    rig.viewer->set_resolution(1280, 800);
    // The resolution is the last message sent, so its arrival means that the earlier ones are in
    // the list as well.
    ASSERT_TRUE(rig.host->wait_received(
        [](const auto& m) { return std::holds_alternative<to_host::SetResolution>(m); }, 1, wait));
    EXPECT_EQ(rig.received_without_pings(),
              (std::vector<proto::ViewerToHost>{
                  to_host::Input{proto::input::MouseMove{0.25f, 0.75f}}, to_host::Clipboard{"hola"},
                  to_host::KeyframeRequest{}, to_host::SelectDisplay{2}, to_host::SetResolution{1280, 800}}));

    // The first ping is the file probe; a later one, echoed, is a round trip.
    auto pings = rig.host->wait_received(is_ping, 2, wait);
    ASSERT_TRUE(pings);
    EXPECT_EQ(std::get<to_host::Ping>(pings->at(0)).time_us, to_host::Ping::file_probe);
    // The second ping is used because the first carries the fixed probe value. The host returns
    // the stamp unchanged, and the viewer derives the round trip from it.
    const std::uint64_t stamp = std::get<to_host::Ping>(pings->at(1)).time_us;
    ASSERT_TRUE(rig.host->send(to_viewer::Echo{stamp}));
    auto rtt = rig.delegate->wait_for("rtt", wait);
    ASSERT_TRUE(rtt);
    // Zero is accepted, since a trip inside one machine can be too short to measure.
    EXPECT_GE(rtt->millis, 0.0);

    // Closing sends Close, ends the host's stream and reports nothing.
    rig.viewer->close();
    EXPECT_TRUE(rig.host->wait_received(
        [](const auto& m) { return std::holds_alternative<to_host::Close>(m); }, 1, wait));
    EXPECT_TRUE(rig.host->wait_viewer_gone(wait));
    // An event that must not happen cannot be waited for, so a late `on_closed` gets 300ms to
    // appear before the check.
    std::this_thread::sleep_for(300ms);
    for (const Event& closed : rig.delegate->of_kind("closed"))
        ADD_FAILURE() << "on_closed after close: " << closed.text;
    EXPECT_FALSE(rig.viewer->connection_lost());
    rig.viewer->send_clipboard("después");  // no connection: dropped
    rig.viewer->close();                    // idle: nothing
}

// Three reasons to end up on the relay, all with the same outcome: the host sees a hello that is
// not direct, and "connected" carries a false flag.
TEST(ViewerEngine, GoesThroughTheRelayWhenTheDirectPathIsNotThere) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Case {
        const char* name;
        bool force_relay;
        ScriptedHostOptions host;
    };
    const Case cases[] = {
        {"forced", true, {}},
        {"the host's certificate is not the pinned one", false, {.wrong_pin = true}},
        {"no address announced", false, {.no_addresses = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerTiming timing;
        // Far beyond `wait`: a viewer that sat out the window before turning to the relay would
        // miss the hello check below.
        timing.direct_window = 60s;  // the relay must not wait for the window
        Rig rig(c.host, timing);
        rig.viewer->set_force_relay(c.force_relay);
        ASSERT_TRUE(rig.connect().ok());
        rig.viewer->set_force_relay(!c.force_relay);  // affects only the next connection
        auto hello = rig.host->wait_hello(wait);
        ASSERT_TRUE(hello);
        EXPECT_FALSE(hello->direct);
        EXPECT_TRUE(hello->matches_session);
        // This frame is also the host's first message, so it has to establish the session and
        // still be delivered itself.
        ASSERT_TRUE(rig.host->send(to_viewer::Frame{frame(0, 70'000)}));
        auto connected = rig.delegate->wait_for("connected", wait);
        ASSERT_TRUE(connected);
        EXPECT_FALSE(connected->flag);
        EXPECT_EQ(std::optional(connected->text), rig.host->wait_code(wait));
        ASSERT_TRUE(rig.delegate->wait_for("frame", wait));
        EXPECT_EQ(rig.delegate->of_kind("frame").at(0).frame, frame(0, 70'000));
        // The direct attempt is announced in each case, even when the relay is forced; the relay's
        // text is added after it.
        EXPECT_EQ(rig.statuses(), (std::vector<std::string>{
                                      "Conectando con el servidor…", "Esperando al otro equipo…",
                                      "Abriendo conexión directa…", "Conectando a través del servidor…"}));
        rig.viewer->send_clipboard("por el relé");
        EXPECT_TRUE(rig.host->wait_received(
            [](const auto& m) { return m == proto::ViewerToHost(to_host::Clipboard{"por el relé"}); }, 1,
            wait));
        // Confirms the path from the server's side, independently of what the host reports in its
        // hello.
        EXPECT_TRUE(rig.fixture.server->received().wait_for_message<proto::to_server::RelayRequest>(wait));
    }
}

// Each case fails before a session exists, so exactly one "closed" event with the case's text is
// expected and no "connected" event.
TEST(ViewerEngine, ReportsEveryFailureOnceWithItsText) {
    OV_SIGNAL_TEST_ISOLATED();
    using testing::Opening;
    using testing::Script;
    struct Case {
        const char* name;
        ScriptedHostOptions host;
        std::function<void(Rig&)> setup;   // before connect
        std::function<void(Rig&)> during;  // after connect
        std::string target;
        std::string text;
    };
    // Builds a setup step that scripts the server's answer to the viewer's request. The lambda
    // copies `replies` and `end`, since it runs long after this call has returned. No replies with
    // `end` false is a server that stays silent.
    const auto server_says = [](std::vector<proto::ServerToClient> replies, bool end) {
        return [replies, end](Rig& rig) {
            rig.fixture.server->script(Opening::connect_viewer, Script{replies, end});
        };
    };
    const std::vector<Case> cases = {
        {"host offline", {}, nullptr, nullptr, "987654321", "El equipo no está conectado ahora mismo"},
        {"host rejects",
         {.auto_accept = false},
         nullptr,
         [](Rig& rig) {
             // The request must have reached the host before it can be rejected. The host's own
             // words, "no ahora", do not appear in the expected text: the viewer reports a fixed
             // one.
             ASSERT_TRUE(rig.host->wait_incoming(wait));
             ASSERT_TRUE(rig.host->reject("no ahora"));
         },
         "",
         "La otra persona ha rechazado la conexión"},
        {"other server error",
         {},
         server_says({to_client::Error{proto::ErrorCode::InvalidToken, "token caducado"}}, false),
         nullptr,
         "",
         "token caducado"},
        {"server ends the link",
         {},
         server_says({to_client::Pong{}}, true),
         nullptr,
         "",
         "el servidor cerró la conexión"},
        {"server stays silent", {}, server_says({}, false), nullptr, "", "el otro equipo no ha respondido"},
        {"all-zero host key",
         {.answer = HelloAnswer::zero_key},
         nullptr,
         nullptr,
         "",
         "No se pudo verificar la identidad del otro equipo"},
        {"a frame instead of the host key",
         {.answer = HelloAnswer::frame},
         nullptr,
         nullptr,
         "",
         "respuesta inesperada del otro equipo"},
        {"host closes at the handshake",
         {.answer = HelloAnswer::closed, .closed_reason = "otra persona se ha conectado"},
         nullptr,
         nullptr,
         "",
         "otra persona se ha conectado"},
        {"host silent at the handshake",
         {.answer = HelloAnswer::silence},
         nullptr,
         nullptr,
         "",
         "el otro equipo no ha respondido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a silence meets the limits: an answer, however slow a busy
        // machine makes it, must decide by itself.
        const bool silence = c.text == "el otro equipo no ha respondido";
        ViewerTiming timing;
        timing.peer_wait = silence ? 500ms : 20s;
        timing.host_reply = silence ? 500ms : 20s;
        Rig rig(c.host, timing);
        bool lost_inside_on_closed = true;
        // Asks the viewer from inside its own callback, which therefore has to allow such a call.
        // The variable starts as true, so a hook that never ran fails the check below.
        rig.delegate->inside_on_closed = [&] { lost_inside_on_closed = rig.viewer->connection_lost(); };
        if (c.setup) c.setup(rig);
        ASSERT_TRUE(rig.connect(c.target).ok());
        // An ASSERT inside these steps leaves only the lambda; the test goes on to the wait below.
        if (c.during) c.during(rig);
        auto closed = rig.delegate->wait_for("closed", wait);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->text, c.text);
        EXPECT_FALSE(lost_inside_on_closed);
        // Leaves time for a second report, which would raise the count above one.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(rig.delegate->of_kind("closed").size(), 1u);
        EXPECT_TRUE(rig.delegate->of_kind("connected").empty());
    }
}

// The token leads to the rig's host, but the viewer is told to expect another key. The two ends
// meet, yet the session must not be established.
TEST(ViewerEngine, AHostThatIsNotTheGrantedOneCannotHoldTheSession) {
    OV_SIGNAL_TEST_ISOLATED();
    Rig rig;
    // Done by hand because this test calls `connect` directly in order to pass a key of its own.
    rig.viewer->new_session_key();
    // The secret is dropped at once: the host cannot prove that it owns this key.
    const proto::PublicKey impostor = proto::public_key(proto::generate_secret());
    ASSERT_TRUE(rig.viewer
                    ->connect(rig.fixture.server->server_info(),
                              rig.fixture.session_token(rig.remote_id, "session-1"), impostor)
                    .ok());
    ASSERT_TRUE(rig.host->wait_code(wait));
    // In a normal session this first message would bring "connected". Here it must end in the
    // identity error instead.
    ASSERT_TRUE(rig.host->send(to_viewer::ControlAllowed{true}));
    auto closed = rig.delegate->wait_for("closed", wait);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->text, "No se pudo verificar la identidad del otro equipo");
    EXPECT_TRUE(rig.delegate->of_kind("connected").empty());
    EXPECT_FALSE(rig.viewer->connection_lost());
}

// `connection_lost` separates a broken session from one that was ended on purpose. It must be
// settled by the time `on_closed` runs and stay the same afterwards.
TEST(ViewerEngine, TellsALostSessionFromAnEndedOne) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Case {
        const char* name;
        std::function<void(ScriptedHost&)> end;
        std::string text;
        bool lost;
    };
    // With code 0 the host's words are shown as they are, or a default text if there are none, and
    // the session counts as ended. The words "host stopped" are the exception: they count as a
    // loss despite code 0, as does code 9. The lost rows are those whose text starts with
    // "conexión perdida".
    const Case cases[] = {
        {"the host finishes its stream", [](ScriptedHost& host) { ASSERT_TRUE(host.finish()); },
         "el equipo remoto cerró la sesión", false},
        {"the host closes",
         [](ScriptedHost& host) { ASSERT_TRUE(host.send(to_viewer::Closed{"sesión terminada"})); },
         "sesión terminada", false},
        {"a tampered frame",
         [](ScriptedHost& host) {
             // Raw bytes that did not pass through the session's protection, so the viewer cannot
             // verify them.
             ASSERT_TRUE(host.send_raw({16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
         },
         "conexión perdida: la sesión no se pudo verificar (posible manipulación)", true},
        // What a host's close leaves when it overtakes the host's `Closed`.
        {"the host closes the direct connection with its words",
         [](ScriptedHost& host) {
             ASSERT_TRUE(host.close_direct(0, "La otra persona ha cerrado la sesión"));
         },
         "La otra persona ha cerrado la sesión", false},
        {"the host's own rules end the session: it closes the direct connection without a word",
         [](ScriptedHost& host) { ASSERT_TRUE(host.close_direct(0, "")); },
         "el equipo remoto cerró la sesión", false},
        {"the host's engine stops: it may come back",
         [](ScriptedHost& host) { ASSERT_TRUE(host.close_direct(0, "host stopped")); },
         "conexión perdida: read message length: closed by peer (code 0): host stopped", true},
        {"the host closes the direct connection with a code of its own",
         [](ScriptedHost& host) { ASSERT_TRUE(host.close_direct(9, "fallo")); },
         "conexión perdida: read message length: closed by peer (code 9): fallo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Starts empty, so a hook that never ran differs from both true and false.
        std::optional<bool> lost_inside_on_closed;
        rig.delegate->inside_on_closed = [&] { lost_inside_on_closed = rig.viewer->connection_lost(); };
        ASSERT_TRUE(rig.connect().ok());
        // Serves twice: as the first message it establishes the session, and it grants the audio
        // permission that is queried after the end.
        ASSERT_TRUE(rig.host->send(to_viewer::AudioAllowed{}));
        ASSERT_TRUE(rig.delegate->wait_for("connected", wait));
        c.end(*rig.host);
        auto closed = rig.delegate->wait_for("closed", wait);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->text, c.text);
        EXPECT_EQ(lost_inside_on_closed, c.lost);
        // The queries still answer from the ended connection.
        EXPECT_TRUE(rig.viewer->can_play_audio());
        EXPECT_EQ(rig.viewer->connection_lost(), c.lost);
    }
}

// A key release must get through even when the queue is full; otherwise the key pressed before it
// would stay down on the host.
TEST(ViewerEngine, AFullQueueNeverLeavesAKeyHeldOnTheHost) {
    OV_SIGNAL_TEST_ISOLATED();
    // Without automatic acceptance the session cannot start, which keeps the queue unread while
    // the test fills it.
    Rig rig({.auto_accept = false});
    ASSERT_TRUE(rig.connect().ok());
    ASSERT_TRUE(rig.host->wait_incoming(wait));
    // Nothing reads the queue until the session starts: it fills up.
    rig.viewer->send_input(proto::input::Key{4, true});
    // Starts at 1 because the key press already took one place, so the queue now holds exactly
    // `queue_capacity` messages.
    for (std::size_t i = 1; i < Viewer::queue_capacity; ++i) {
        rig.viewer->send_input(proto::input::MouseMove{0.5f, static_cast<float>(i) / 1000.0f});
    }
    rig.viewer->send_input(proto::input::Key{4, false});  // finds the queue full
    for (int i = 0; i < 10; ++i) rig.viewer->send_input(proto::input::MouseMove{0.9f, 0.9f});  // dropped
    rig.viewer->send_clipboard("lleno");                                                       // dropped
    ASSERT_TRUE(rig.host->accept());

    const auto is_input = [](const proto::ViewerToHost& m) {
        return std::holds_alternative<to_host::Input>(m);
    };
    // One more than the capacity: the queued messages plus the release that found no room.
    auto inputs = rig.host->wait_received(is_input, Viewer::queue_capacity + 1, wait);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->front(), proto::ViewerToHost(to_host::Input{proto::input::Key{4, true}}));
    // The release comes after the queued moves, so accepting it beyond the capacity does not
    // change the order.
    EXPECT_EQ(inputs->back(), proto::ViewerToHost(to_host::Input{proto::input::Key{4, false}}));
    // What was queued before the session went out before the first ping.
    const auto received = rig.host->received();
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(is_input(received.front().message));
    // Gives a message that should have been dropped time to arrive. The clipboard would count too,
    // since only pings are left out.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rig.received_without_pings().size(), Viewer::queue_capacity + 1);
}

}  // namespace
}  // namespace ov::client
