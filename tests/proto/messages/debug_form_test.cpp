// Debug forms name the variant and its fields, and never show secrets, keys or tokens.
#include <gtest/gtest.h>

#include <string>

#include "proto/messages/codec.hpp"

namespace ov::proto {
namespace {

// Checks the text that debug_string and the stream operator produce for wire messages. The first
// test compares whole strings for a sample of variants and bare enums. The second builds messages
// around one recognisable token and one key filled with a single byte value, then searches the
// text for traces of either. Both tests share the address below, whose printed form is part of an
// expected string.
const SocketAddr host_lan_addr(asio::ip::make_address("192.168.1.10"), 5000);

TEST(DebugForm, ShowsNamesFieldsAndValues) {
    struct Case {
        std::string form;
        std::string expected;
    };
    // The forms are computed while the array is built, so the loop only compares finished strings.
    // Some values are there for how they print: -2.0f loses its fraction, and 65536 bytes of data
    // shrink to a count.
    const Case cases[] = {
        {debug_string(ServerToClient{to_client::Pong{}}), "Pong"},
        {debug_string(ServerToClient{to_client::Error{ErrorCode::VersionMismatch, "say \"hi\"\n"}}),
         R"(Error { code: VersionMismatch, message: "say \"hi\"\u{a}" })"},
        {debug_string(ServerToClient{to_client::Registered{"123456789", host_lan_addr}}),
         R"(Registered { remote_id: "123456789", observed_addr: 192.168.1.10:5000 })"},
        {debug_string(ServerToClient{to_client::Wake{{{1, 2, 3, 4, 5, 255}}}}),
         "Wake { macs: [[1, 2, 3, 4, 5, 255]] }"},
        {debug_string(HostToViewer{to_viewer::FileLimits{7, FileRefusal::TooLarge}}),
         "FileLimits { limit: 7, refusal: Some(TooLarge) }"},
        {debug_string(HostToViewer{to_viewer::AudioState{false, std::nullopt}}),
         "AudioState { on: false, message: None }"},
        {debug_string(ViewerToHost{to_host::Input{input::Scroll{0.5f, -2.0f}}}),
         "Input { event: Scroll { dx: 0.5, dy: -2 } }"},
        {debug_string(ViewerToHost{to_host::FileChunk{3, 9, Bytes(65536)}}),
         "FileChunk { id: 3, offset: 9, data: <65536 bytes> }"},
        {debug_string(SessionMode::Unattended), "Unattended"},
        // The stream operator gives the same form, so test failures print messages readably.
        {testing::PrintToString(to_client::StartRelay{"s1"}), R"(StartRelay { session_id: "s1" })"},
        {testing::PrintToString(ErrorCode::Offline), "Offline"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.form, c.expected);
}

TEST(DebugForm, RedactsSecretsKeysAndTokens) {
    // The search below looks for the middle of the three dotted parts, so a form that cut off only
    // the start or end of the token would still fail.
    const std::string token = "eyJhbGciOiJFZERTQSJ9.c2VjcmV0.c2ln";
    Bytes32 secret;
    // Byte arrays print in decimal, as the Wake row above shows, so a leaked key would contain
    // 171. No other value in these messages prints those digits.
    secret.fill(171);
    // Order matters: the last check of this test reads the Incoming message as forms[4].
    const std::string forms[] = {
        debug_string(ClientToServer{to_server::Register{4, token, {host_lan_addr}}}),
        debug_string(ClientToServer{to_server::Connect{4, token, {host_lan_addr}}}),
        debug_string(ClientToServer{to_server::JoinRelay{"s1", secret}}),
        debug_string(ClientToServer{to_server::WakeRequest{4, token}}),
        debug_string(
            ServerToClient{to_client::Incoming{"s1", "u1", SessionMode::Attended, {}, secret, token}}),
        debug_string(ServerToClient{to_client::PeerInfo{"s1", {}, {}, secret, SessionMode::Attended}}),
        debug_string(ViewerToHost{to_host::Hello{"s1", secret, secret, {VideoCodec::Hevc}}}),
        debug_string(HostToViewer{to_viewer::HostKey{secret}}),
    };
    for (const auto& form : forms) {
        // The marker itself is required because a form that dropped the field altogether would
        // pass the two searches that follow.
        EXPECT_NE(form.find("<redacted>"), std::string::npos) << form;
        EXPECT_EQ(form.find("171"), std::string::npos) << form;
        EXPECT_EQ(form.find("c2VjcmV0"), std::string::npos) << form;
    }
    // What is not secret stays readable.
    EXPECT_EQ(forms[4], R"(Incoming { session_id: "s1", user_id: "u1", mode: Attended, viewer_addrs: [], )"
                        R"(secret: <redacted>, session_token: <redacted> })");
}

}  // namespace
}  // namespace ov::proto
