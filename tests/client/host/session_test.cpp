/*
 * Runs whole sessions between a real host, a local server and scripted viewers, on direct
 * connections and through the relay. `ask` stops once the host has accepted the session, which
 * leaves the test to send a good or bad Hello; `admit` goes on until the delegate reports the
 * viewer connected. Tests then act on one side and check the other, through the messages the
 * viewer reads, the lines the delegate records or the captured log. Messages sent on one session
 * are handled in order, so a late one that shows up proves that the earlier ones were dealt with.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "proto/base/log.hpp"
#include "proto/framing/frame.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::logs_peer_failure;
using testing::SessionFixture;
namespace in = proto::to_host;
namespace out = proto::to_viewer;

// The last data byte holds only the low eight bits of `sequence` and repeats after 256 frames, so
// tests identify frames by `sequence` itself.
proto::VideoFrame frame(std::uint64_t sequence, bool keyframe) {
    proto::VideoFrame f;
    f.sequence = sequence;
    f.keyframe = keyframe;
    f.width = 64;
    f.height = 48;
    f.data = {0, 0, 0, 1, static_cast<std::uint8_t>(sequence)};
    return f;
}

TEST(HostSession, DirectAndRelayedViewersAgreeOnTheCodeAndOpenWithControlThenDisplays) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "relayed");
        SessionFixture f;
        f.host.set_displays({{1, "Principal", 1920, 1080}, {2, "Lateral", 1280, 1024}}, 2);
        auto admitted = f.admit("s-1", direct);

        // `wait_for` takes the start of a line and gives back the whole line. The code in it comes
        // from the host and `admitted.code` from the viewer's own handshake, so equality shows
        // that both sides derived the same one.
        EXPECT_EQ(
            f.delegate->wait_for("connected s-1"),
            "connected s-1 " + std::string(direct ? "direct " : "relayed ") + admitted.code + " codecs=1");
        EXPECT_TRUE(f.host.has_viewer());

        // `next` takes whatever comes, unlike `next_of`, so a message out of place makes
        // `std::get` throw and the test fail.
        auto first = admitted.viewer->next(5s);
        ASSERT_TRUE(first);
        EXPECT_EQ(std::get<out::ControlAllowed>(*first).allowed, true);
        auto second = admitted.viewer->next(5s);
        ASSERT_TRUE(second);
        const auto& displays = std::get<out::Displays>(*second);
        EXPECT_EQ(displays.current, 2u);
        EXPECT_EQ(displays.displays.size(), 2u);
    }
}

TEST(HostSession, WithNoDisplaysTheFirstFrameFollowsControlAndMustBeAKeyFrame) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    // No key frame has gone out yet, so this one is refused. The viewer reading sequence 2 first
    // shows that 1 was not queued for later.
    EXPECT_FALSE(f.host.send_frame(frame(1, false)));
    EXPECT_TRUE(f.host.send_frame(frame(2, true)));
    EXPECT_TRUE(std::holds_alternative<out::ControlAllowed>(admitted.viewer->next(5s).value()));
    auto first = admitted.viewer->next(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<out::Frame>(*first).frame.sequence, 2u);
}

TEST(HostSession, FramesArriveInTheOrderTheyWereSent) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    std::vector<std::uint64_t> sent;
    // All are key frames, so a dropped frame does not leave later ones depending on it.
    for (std::uint64_t sequence = 1; sequence <= 40; ++sequence) {
        // Drops are allowed; whatever goes in must come out in order.
        if (f.host.send_frame(frame(sequence, true))) sent.push_back(sequence);
        // Gives the session a moment to pass frames on, so that more than the first can go in.
        std::this_thread::sleep_for(1ms);
    }
    // Refusing every frame, or all but one, would keep the order trivially.
    ASSERT_GE(sent.size(), 2u);
    // Reads as many frames as were accepted, not 40. An accepted frame that got lost would show as
    // a gap in the sequence or as a wait that runs out.
    std::vector<std::uint64_t> received;
    while (received.size() < sent.size()) {
        auto message = admitted.viewer->next_of<out::Frame>(5s);
        ASSERT_TRUE(message);
        received.push_back(message->frame.sequence);
    }
    EXPECT_EQ(received, sent);
}

TEST(HostSession, RefusedHellosLeaveTheAcceptedEntryForTheRightViewer) {
    SessionFixture f;
    // Created before the bad Hellos are sent, so that it catches the lines they cause.
    ov::log::Capture log;
    auto asked = f.ask("s-1");
    struct Row {
        std::string name;
        std::function<in::Hello(in::Hello)> change;
    };
    // Each row spoils one field of an otherwise right Hello, so the refusal can be put down to
    // that field.
    const std::vector<Row> rows = {
        {"wrong_secret",
         [](in::Hello h) {
             // Flips a single bit in byte 31, so a comparison that stopped earlier would let this
             // Hello pass.
             h.secret[31] ^= 1;
             return h;
         }},
        {"viewer_key_other_than_the_token's",
         [](in::Hello h) {
             h.viewer_key = generate_identity_key().public_key;
             return h;
         }},
        {"unknown_session",
         [](in::Hello h) {
             // No session "s-2" was asked for, so the host has no entry under that id.
             h.session_id = "s-2";
             return h;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a connection of its own but borrows the Hello of the viewer that asked,
        // which itself stays unconnected to the host until the end.
        auto viewer = ov::testing::ScriptedViewer::connect(f.server->server_info());
        ASSERT_TRUE(viewer.ok());
        ASSERT_TRUE((*viewer)->open_direct(asked.info).ok());
        ASSERT_TRUE((*viewer)->send_plain(row.change(asked.viewer->hello(asked.info))));
        EXPECT_FALSE((*viewer)->finish_handshake(f.identity.public_key, "s-1").ok());
    }
    EXPECT_TRUE(logs_peer_failure(log, "error=\"sesión no autorizada\""));

    // Had a refusal used the entry up, a wrong peer could shut the right viewer out.
    ASSERT_TRUE(asked.viewer->open_direct(asked.info).ok());
    ASSERT_TRUE(asked.viewer->send_plain(asked.viewer->hello(asked.info)));
    EXPECT_TRUE(asked.viewer->finish_handshake(f.identity.public_key, "s-1").ok());
    EXPECT_TRUE(f.delegate->wait_for("connected s-1"));
}

TEST(HostSession, AHelloAdmitsOneViewerOnly) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    auto again = ov::testing::ScriptedViewer::connect(f.server->server_info());
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE((*again)->open_direct(admitted.info).ok());
    // Repeats the first viewer's Hello, with the right secret and key, on a new connection.
    // Admission used the entry up, so even a correct Hello finds nothing to match.
    ASSERT_TRUE((*again)->send_plain(admitted.viewer->hello(admitted.info)));
    EXPECT_FALSE((*again)->finish_handshake(f.identity.public_key, "s-1").ok());
}

// A viewer that opened its session stream and then does not deliver a valid
// Hello, and why the host gives it up.
struct Misbehaviour {
    std::string name;
    // Runs once the session stream is open, in the place where a Hello is due.
    std::function<void(ov::testing::ScriptedViewer&)> act;
    // The direct test looks for this text in the log; the relayed one expects it from the delegate
    // after "error relay: ".
    std::string reason;
};

// The oversized frame is a parameter because each path needs other bytes: a bare length will do on
// a direct connection, while the relay needs the full body. 65537 is 64 KiB + 1, the first size
// over the limit.
std::vector<Misbehaviour> misbehaviours(
    std::function<void(ov::testing::ScriptedViewer&)> oversized_first_frame) {
    return {
        {"silent", [](ov::testing::ScriptedViewer&) {}, "no Hello in time"},
        {"first_frame_over_64_KiB", std::move(oversized_first_frame), proto::message_too_large(65537).text()},
        {"not_a_hello", [](ov::testing::ScriptedViewer& v) { v.send_plain(in::Ping{5}); }, "expected Hello"},
        {"stream_ended_at_once", [](ov::testing::ScriptedViewer& v) { v.finish(); }, "expected Hello"},
    };
}

// The silent row has to sit out the whole Hello limit, so 3 s keeps it well within the 10 s that
// the log check waits. With 32 places, the four rows cannot push one another out.
TEST(HostSession, PeersThatDoNotDeliverAValidHelloAreDropped) {
    SessionFixture f({.hello_limit = 3s, .max_waiting = 32});
    ov::log::Capture log;
    auto asked = f.ask("s-1");

    // The length alone is refused.
    const auto rows = misbehaviours([](ov::testing::ScriptedViewer& v) {
        // The length is little-endian: 1 + 1 × 65536 = 65537. No body follows, so the host must
        // refuse on the length without waiting for the rest.
        v.send_raw({0x01, 0x00, 0x01, 0x00});
    });
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        auto viewer = ov::testing::ScriptedViewer::connect(f.server->server_info());
        ASSERT_TRUE(viewer.ok());
        ASSERT_TRUE((*viewer)->open_direct(asked.info).ok());
        row.act(**viewer);
        EXPECT_THAT((*viewer)->wait_connection_closed(), ::testing::HasSubstr("closed by peer"));
        EXPECT_TRUE(logs_peer_failure(log, row.reason));
    }
    // The entry is still there for a viewer that does it right.
    ASSERT_TRUE(asked.viewer->open_direct(asked.info).ok());
    ASSERT_TRUE(asked.viewer->send_plain(asked.viewer->hello(asked.info)));
    EXPECT_TRUE(asked.viewer->finish_handshake(f.identity.public_key, "s-1").ok());
}

TEST(HostSession, RelayedViewersThatDoNotDeliverAValidHelloAreTurnedAway) {
    SessionFixture f({.hello_limit = 3s, .max_waiting = 32});
    auto asked = f.ask("s-1");
    ov::testing::ScriptedViewer& viewer = *asked.viewer;

    // A whole frame, for the relay passes on whole frames only.
    const auto rows = misbehaviours([](ov::testing::ScriptedViewer& v) {
        std::vector<std::uint8_t> frame = {0x01, 0x00, 0x01, 0x00};
        // Four length bytes plus 65537 zero bytes make 65541 in all.
        frame.resize(frame.size() + 65537);
        v.send_raw(std::move(frame));
    });
    // Serves twice: its size says how many lines to wait for after each row, and its content is
    // the full list expected at the end.
    std::vector<std::string> reported;
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        // One viewer opens a new relay stream for every row, which works only while the failures
        // leave the accepted entry in place.
        ASSERT_TRUE(viewer.open_relay(asked.info).ok());
        row.act(viewer);
        reported.push_back("error relay: " + row.reason);
        // Two rows share a reason: wait for this row's own report, not an earlier one.
        ASSERT_TRUE(f.delegate->wait_for_lines(reported.size()));
        // The host gave its end of the relay up without a word.
        auto refused = viewer.finish_handshake(f.identity.public_key, "s-1");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), "the host ended the stream");
    }
    // The entry is still there for a Hello that comes in time.
    ASSERT_TRUE(viewer.open_relay(asked.info).ok());
    ASSERT_TRUE(viewer.send_plain(viewer.hello(asked.info)));
    EXPECT_TRUE(viewer.finish_handshake(f.identity.public_key, "s-1").ok());
    auto connected = f.delegate->wait_for("connected s-1 relayed");
    ASSERT_TRUE(connected);
    // The whole line goes in, because it also carries the comparison code, which this test does
    // not know beforehand.
    reported.push_back(*connected);
    // Comparing the full list also rules out a failure reported twice or a line nobody expected.
    EXPECT_EQ(f.delegate->lines(), reported);
}

TEST(HostSession, APeerBeyondTheWaitingLimitTakesTheLongestWaitingPlace) {
    // Two places for three peers. The long Hello limit keeps a timeout from closing the first peer
    // before the third one displaces it.
    SessionFixture f({.hello_limit = 10s, .max_waiting = 2});
    auto asked = f.ask("s-1");
    std::vector<std::unique_ptr<ov::testing::ScriptedViewer>> waiting;
    // The peers open in order and send nothing: 0 and 1 fill both places, then 2 takes that of 0,
    // the longest waiting.
    for (int i = 0; i < 3; ++i) {
        auto viewer = ov::testing::ScriptedViewer::connect(f.server->server_info());
        ASSERT_TRUE(viewer.ok());
        ASSERT_TRUE((*viewer)->open_direct(asked.info).ok());
        waiting.push_back(std::move(*viewer));
    }
    // The first gave its place up to the third, and was closed.
    EXPECT_THAT(waiting[0]->wait_connection_closed(), ::testing::HasSubstr("too many peers waiting"));

    // The newcomer is admitted, which frees its place.
    ASSERT_TRUE(waiting[2]->send_plain(asked.viewer->hello(asked.info)));
    ASSERT_TRUE(f.delegate->wait_for("connected s-1"));
    // Peer 1 still waits and holds one place. Peer 2 no longer counts once admitted, so this
    // viewer is the second of two and fits.
    auto fourth = f.ask("s-2");
    ASSERT_TRUE(fourth.viewer->open_direct(fourth.info).ok());
    ASSERT_TRUE(fourth.viewer->send_plain(fourth.viewer->hello(fourth.info)));
    EXPECT_TRUE(fourth.viewer->finish_handshake(f.identity.public_key, "s-2").ok());
}

TEST(HostSession, EveryWayASessionEndsGivesItsReason) {
    struct Row {
        std::string name;
        std::function<void(SessionFixture&, ov::testing::ScriptedViewer&)> end;
        // When empty, the test asks only that the end be reported, not with which text.
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"viewer_close", [](SessionFixture&, ov::testing::ScriptedViewer& v) { v.send(in::Close{}); },
         std::string(viewer_closed_reason)},
        {"viewer_ends_its_stream", [](SessionFixture&, ov::testing::ScriptedViewer& v) { v.finish(); },
         std::string(viewer_closed_reason)},
        {"host_disconnects",
         [](SessionFixture& f, ov::testing::ScriptedViewer&) { f.host.disconnect_viewer("Adiós"); },
         std::string(host_closed_reason)},
        {"tampered_frame",
         [](SessionFixture&, ov::testing::ScriptedViewer& v) { v.send_tampered(in::Ping{1}); },
         "la sesión no se pudo verificar (posible manipulación)"},
        {"host_stops", [](SessionFixture& f, ov::testing::ScriptedViewer&) { f.host.stop(); }, ""},
    };
    // A new fixture for each row, because some endings, such as stopping the host, leave nothing
    // to go on with.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        auto admitted = f.admit("s-1");
        row.end(f, *admitted.viewer);
        auto line = f.delegate->wait_for("disconnected s-1");
        ASSERT_TRUE(line);
        if (!row.reason.empty()) {
            EXPECT_EQ(*line, "disconnected s-1 " + row.reason);
        }
        // Checked right after the delegate's line: by the time the application hears of the end,
        // the viewer must already be detached.
        EXPECT_FALSE(f.host.has_viewer());
    }
}

TEST(HostSession, DisconnectTellsTheViewerWhyBeforeTheStreamEnds) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    f.host.disconnect_viewer("Adiós");
    // The viewer gets the text passed to `disconnect_viewer`, whereas the delegate's line carries
    // `host_closed_reason`, as the row "host_disconnects" above shows.
    auto closed = admitted.viewer->next_of<out::Closed>(5s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, "Adiós");
    // Comes after reading `Closed`: the message has to arrive before the host's side goes away, or
    // the viewer would never learn why.
    EXPECT_TRUE(admitted.viewer->wait_host_gone(5s));
}

TEST(HostSession, DisconnectWithoutAViewerIsNotKeptForTheNext) {
    SessionFixture f;
    f.host.disconnect_viewer("Adiós");
    auto admitted = f.admit("s-1");
    // The echo shows that the session got past its opening and still serves messages; a disconnect
    // kept from before would have ended it.
    ASSERT_TRUE(admitted.viewer->send(in::Ping{7}));
    EXPECT_EQ(admitted.viewer->next_of<out::Echo>(5s).value().time_us, 7u);
    EXPECT_TRUE(f.host.has_viewer());
}

TEST(HostSession, ANewViewerReplacesTheOldWhoseSessionEnds) {
    SessionFixture f;
    // Has to exist before the second viewer is admitted, since that is when the host logs the
    // replacement.
    ov::log::Capture log;
    auto first = f.admit("s-1");
    auto second = f.admit("s-2");

    EXPECT_EQ(first.viewer->next_of<out::Closed>(5s).value().reason, std::string(replaced_reason));
    EXPECT_EQ(f.delegate->wait_for("disconnected s-1"), "disconnected s-1 " + std::string(replaced_reason));
    // Looked up without a wait, which relies on the host logging the replacement before it reports
    // "disconnected" to the delegate.
    EXPECT_TRUE(log.contains(ov::log::Level::info, "replaced by a new viewer", {"session=s-1"}));
    // Makes the checks below run after the old session is over, the point at which its cleanup
    // could have detached the new viewer by mistake.
    EXPECT_TRUE(first.viewer->wait_host_gone(5s));

    // The old session's end left the new viewer attached.
    EXPECT_TRUE(f.host.has_viewer());
    EXPECT_TRUE(f.host.send_frame(frame(1, true)));
    EXPECT_EQ(second.viewer->next_of<out::Frame>(5s).value().frame.sequence, 1u);
}

TEST(HostSession, InputClipboardAndResolutionReachTheAppOnlyWhileControlIsAllowed) {
    SessionFixture f;
    // The application would agree to a resolution change, so only the missing control can hold the
    // first one back.
    f.delegate->resolution_allowed = true;
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;

    f.host.set_control_allowed(false);
    EXPECT_TRUE(viewer.next_of<out::ControlAllowed>(5s).value().allowed);  // the opening's
    EXPECT_FALSE(viewer.next_of<out::ControlAllowed>(5s).value().allowed);
    // The key, the clipboard text and the resolution need control and are dropped. The display
    // choice and the key frame request after them pass without it.
    viewer.send(in::Input{proto::input::Key{4, true}});
    viewer.send(in::Clipboard{"secreto"});
    viewer.send(in::SetResolution{1280, 720});
    viewer.send(in::SelectDisplay{3});
    viewer.send(in::KeyframeRequest{});
    // Sent after the three refused messages, so once this line is there, they have been handled
    // and control can be given back without letting them through.
    ASSERT_TRUE(f.delegate->wait_for("display 3"));

    f.host.set_control_allowed(true);
    EXPECT_TRUE(viewer.next_of<out::ControlAllowed>(5s).value().allowed);
    // Other values than before, so that a refused message kept and delivered late would be
    // noticed.
    viewer.send(in::Input{proto::input::Key{5, true}});
    viewer.send(in::Clipboard{"hola"});
    viewer.send(in::SetResolution{1280, 720});
    ASSERT_TRUE(f.delegate->wait_for("resolution"));

    // `ElementsAre` demands exactly these lines in this order, so key 4 or "secreto" anywhere
    // would fail the test.
    EXPECT_THAT(
        f.delegate->lines(),
        ::testing::ElementsAre(::testing::StartsWith("connected"), "display 3",
                               "input " + proto::debug_string(proto::InputEvent(proto::input::Key{5, true})),
                               "clipboard hola", "resolution 1280x720"));
    // The viewer asks for one key frame in this test; the other request comes from the host
    // itself. Both are in by now, because the viewer's came before the resolution just waited for.
    EXPECT_EQ(f.delegate->keyframe_requests.load(), 2);
}

TEST(HostSession, ViewerInputIsFilteredBeforeTheAppSeesIt) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;
    // A coordinate that is not a number discards the whole event, although the other one, 0.5, is
    // in range.
    viewer.send(in::Input{proto::input::MouseMove{std::nanf(""), 0.5F}});
    // A zero side has no nearest sensible size, so the request is dropped and leaves no line.
    viewer.send(in::SetResolution{0, 720});
    // Coordinates outside 0 to 1 are moved to the nearer end: -3 becomes 0 and 7 becomes 1.
    viewer.send(in::Input{proto::input::MouseMove{-3.0F, 7.0F}});
    // Each side is capped by itself: 20000 becomes 16384 while 100 stays. As the last message
    // sent, its line also tells that the others have been handled.
    viewer.send(in::SetResolution{20000, 100});
    ASSERT_TRUE(f.delegate->wait_for("resolution"));
    EXPECT_THAT(f.delegate->lines(),
                ::testing::ElementsAre(
                    ::testing::StartsWith("connected"),
                    "input " + proto::debug_string(proto::InputEvent(proto::input::MouseMove{0.0F, 1.0F})),
                    "resolution 16384x100"));
}

TEST(HostSession, PingsAreEchoedAndTheFileProbeIsAnswered) {
    struct Row {
        std::string name;
        bool direct;
        std::optional<std::string> folder;
        bool control;
        bool resolution;
        std::optional<std::string> root;
        bool audio;
        // What the viewer must receive before the echo, one text per message, in order.
        std::vector<std::string> answer;
    };
    // Blank paths count as not set. A folder without control is refused as `NoControl`, not as
    // `Disabled`. The limit depends on the path: 2147483648 bytes is 2 GiB on a direct connection,
    // and 104857600 is 100 MiB through the relay. Of the shared root only the last part,
    // "Proyectos", reaches the viewer, never its full path.
    const std::vector<Row> rows = {
        {"all_off", true, std::nullopt, true, false, std::nullopt, false, {"FileLimits 0 Disabled"}},
        {"blank_folder_and_root", true, " \t", true, false, "  ", false, {"FileLimits 0 Disabled"}},
        {"no_control", true, "/tmp/in", false, false, std::nullopt, false, {"FileLimits 0 NoControl"}},
        {"everything_direct",
         true,
         "/tmp/in",
         true,
         true,
         "/srv/Proyectos",
         true,
         {"FileLimits 2147483648", "ResolutionAllowed", "Resolutions 2", "SharedRoot Proyectos",
          "AudioAllowed"}},
        {"relayed", false, "/tmp/in", true, false, std::nullopt, false, {"FileLimits 104857600"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionFixture f;
        f.delegate->files_folder = row.folder;
        f.delegate->resolution_allowed = row.resolution;
        f.delegate->shared_root = row.root;
        f.delegate->audio = row.audio;
        f.host.set_control_allowed(row.control);
        // Set in every row, yet sent only where the application allows resolution changes.
        f.host.set_resolutions({{1920, 1080}, {1280, 720}});
        auto admitted = f.admit("s-1", row.direct);
        auto& viewer = *admitted.viewer;
        // Waits for the session's opening message first, so that the loop below starts with the
        // answers to the probe.
        ASSERT_TRUE(viewer.next_of<out::ControlAllowed>(5s));

        viewer.send(in::Ping{in::Ping::file_probe});
        // Marks the end of the answers, whose number varies by row: its echo can come only after
        // everything the probe caused. The probe itself gets no echo, and one would fail the time
        // check below.
        viewer.send(in::Ping{12345});
        std::vector<std::string> answer;
        for (;;) {
            auto message = viewer.next(5s);
            ASSERT_TRUE(message);
            if (auto* echo = std::get_if<out::Echo>(&*message)) {
                EXPECT_EQ(echo->time_us, 12345u);
                break;
            }
            if (auto* limits = std::get_if<out::FileLimits>(&*message)) {
                answer.push_back("FileLimits " + std::to_string(limits->limit) +
                                 (limits->refusal ? " " + proto::debug_string(*limits->refusal) : ""));
            } else if (std::holds_alternative<out::ResolutionAllowed>(*message)) {
                answer.push_back("ResolutionAllowed");
            } else if (auto* sizes = std::get_if<out::Resolutions>(&*message)) {
                answer.push_back("Resolutions " + std::to_string(sizes->sizes.size()));
            } else if (auto* root = std::get_if<out::SharedRoot>(&*message)) {
                answer.push_back("SharedRoot " + root->name);
            } else if (std::holds_alternative<out::AudioAllowed>(*message)) {
                answer.push_back("AudioAllowed");
            }
        }
        EXPECT_EQ(answer, row.answer);
    }
}

TEST(HostSession, AWriterThatFailsEndsTheSessionWithItsError) {
    SessionFixture f;
    auto admitted = f.admit("s-1");
    // A text whose sealed frame is over the limit: the writer refuses it.
    f.host.send_clipboard(std::string(proto::max_frame_body, 'x'));
    auto line = f.delegate->wait_for("disconnected s-1");
    ASSERT_TRUE(line);
    // The writer's own error becomes the reason the application sees, instead of a general text
    // about a closed connection.
    EXPECT_THAT(*line, ::testing::HasSubstr("message too large"));
    EXPECT_FALSE(f.host.has_viewer());
}

}  // namespace
}  // namespace ov::client
