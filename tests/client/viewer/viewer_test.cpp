/*
 * Checks the rules of `Viewer` that need no server: which arguments `connect` accepts, how long a
 * session key lasts and what the queries answer without a connection. The order of calls is
 * `new_session_key`, then `connect`. A successful result means only that the call was accepted, as
 * nobody answers at the address used.
 */
#include "client/viewer/viewer.hpp"

#include <gtest/gtest.h>

#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::client {
namespace {

// Repeats the sixteen digits as often as needed. Two digits make a byte: 64 give the 32 bytes of a
// SHA-256 fingerprint, 62 give 31, and 63 cannot be split into pairs.
std::string hex_digits(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "0123456789abcdef"[i % 16];
    return text;
}

// A server nobody answers for on loopback; only the arguments matter here.
ServerInfo server_with(std::string fingerprint) {
    return {"127.0.0.1", 9, std::move(fingerprint)};
}

TEST(ViewerConnect, ChecksItsArgumentsInOrderWithTheirTexts) {
    std::string spaced;
    // Gives 32 pairs with 31 colons, 95 characters in all. One operand has to be a `std::string`,
    // because two character pointers cannot be added.
    for (std::size_t i = 0; i < 32; ++i) spaced += (i ? ":" : "") + std::string("AB");
    struct Case {
        const char* name;
        std::string fingerprint;
        std::size_t key_size;
        std::optional<std::string> error;
    };
    // The last row fixes the order of the checks: with both arguments wrong, only the fingerprint
    // is reported.
    const Case cases[] = {
        {"64 digits in lower case", hex_digits(64), 32, std::nullopt},
        {"pairs in upper case with colons", spaced, 32, std::nullopt},
        {"63 digits", hex_digits(63), 32, "fingerprint is not hex"},
        {"62 digits", hex_digits(62), 32, "fingerprint must be 32 bytes (SHA-256)"},
        {"a host key of 31 bytes", hex_digits(64), 31, "host_key: debe tener 32 bytes"},
        {"a host key of 33 bytes", hex_digits(64), 33, "host_key: debe tener 32 bytes"},
        {"both wrong: the fingerprint is reported", hex_digits(62), 31,
         "fingerprint must be 32 bytes (SHA-256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer = Viewer::create(std::make_shared<RecordingDelegate>());
        viewer->new_session_key();
        const std::vector<std::uint8_t> key(c.key_size, 7);
        auto connected = viewer->connect(server_with(c.fingerprint), "token", key);
        // Stops the test on a mismatch, because the lines below read `error()`, which needs a
        // failed result.
        ASSERT_EQ(connected.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(connected.error().kind, CoreError::Kind::invalid_argument);
            // Compares only the beginning, so a message may add details after the expected text.
            EXPECT_TRUE(connected.error().message.starts_with(*c.error)) << connected.error().message;
            // A refused call leaves the prepared key for the next one.
            EXPECT_TRUE(
                viewer->connect(server_with(hex_digits(64)), "token", std::vector<std::uint8_t>(32, 7)).ok());
        }
    }
}

// A session key serves one accepted connection. Connecting without one, or again after success, is
// refused.
TEST(ViewerConnect, EveryConnectionNeedsAFreshSessionKey) {
    auto viewer = Viewer::create(std::make_shared<RecordingDelegate>());
    const std::vector<std::uint8_t> key(32, 7);
    auto first = viewer->connect(server_with(hex_digits(64)), "token", key);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().message, "falta new_session_key()");

    // Two keys in a row do not add up to two connections: the first `connect` below succeeds and
    // the second fails.
    const proto::PublicKey one = viewer->new_session_key();
    const proto::PublicKey two = viewer->new_session_key();
    EXPECT_NE(one, two);
    EXPECT_TRUE(viewer->connect(server_with(hex_digits(64)), "token", key).ok());
    auto again = viewer->connect(server_with(hex_digits(64)), "token", key);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "falta new_session_key()");
}

// Not even a session key exists here, so each query must answer by itself: false, zero, an empty
// list, or no name at all rather than an empty one.
TEST(ViewerQueries, AnswerFromAnEmptyRecordBeforeAnyConnection) {
    auto viewer = Viewer::create(std::make_shared<RecordingDelegate>());
    viewer->close();  // idle: nothing happens
    viewer->send_clipboard("nadie");
    EXPECT_FALSE(viewer->can_browse());
    EXPECT_EQ(viewer->browse_root_name(), std::nullopt);
    EXPECT_FALSE(viewer->can_play_audio());
    EXPECT_FALSE(viewer->can_set_resolution());
    EXPECT_FALSE(viewer->connection_lost());
    EXPECT_TRUE(viewer->remote_resolutions().empty());
    EXPECT_EQ(viewer->audio_packets_received(), 0u);
}

}  // namespace
}  // namespace ov::client
