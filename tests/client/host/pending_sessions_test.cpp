/*
 * Puts the table of pending sessions through the life of an entry: insert, accept, handing out the
 * relay secret, replacement, removal, expiry and a full table. Each test has its own table on a
 * clock that starts at 1000 and moves only when the test stores a new value, so expiry is checked
 * to the exact second. Errors are told apart by their message, since an unknown id and one not yet
 * accepted are both refused.
 */
#include "client/host/pending_sessions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>

namespace ov::client {
namespace {

// Pending sessions on a clock the test moves.
struct Fixture {
    // Declared before `pending`, whose initializer copies this pointer into the clock function;
    // both then share one counter.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1000);
    PendingSessions pending{[now = now]() -> Result<std::uint64_t> { return now->load(); }};

    // `secret_byte` sets only the first byte, enough to tell apart two entries stored under one
    // id.
    static Pending entry(std::uint64_t exp, std::uint8_t secret_byte = 1) {
        Pending entry;
        entry.viewer_addrs = {proto::SocketAddr(asio::ip::make_address("10.0.0.9"), 4000)};
        entry.session.exp = exp;
        entry.secret.writable()[0] = secret_byte;
        return entry;
    }
};

TEST(PendingSessions, AnEntryGoesFromWaitingToAcceptedAndIsReplacedAsWaiting) {
    Fixture f;
    EXPECT_EQ(f.pending.relay_secret("s").error().message(), "sesión desconocida");
    EXPECT_FALSE(f.pending.accept("s").has_value());

    ASSERT_TRUE(f.pending.insert("s", Fixture::entry(5000, 1)));
    EXPECT_EQ(f.pending.relay_secret("s").error().message(), "sesión no aceptada");

    const auto addrs = f.pending.accept("s");
    ASSERT_TRUE(addrs.has_value());
    EXPECT_EQ(*addrs, Fixture::entry(5000).viewer_addrs);
    auto secret = f.pending.relay_secret("s");
    ASSERT_TRUE(secret.ok());
    EXPECT_EQ(secret->bytes()[0], 1);

    // A newer Incoming with the same id waits again, with its own secret.
    ASSERT_TRUE(f.pending.insert("s", Fixture::entry(5000, 2)));
    EXPECT_EQ(f.pending.relay_secret("s").error().message(), "sesión no aceptada");
    f.pending.accept("s");
    EXPECT_EQ(f.pending.relay_secret("s")->bytes()[0], 2);

    f.pending.remove("s");
    EXPECT_EQ(f.pending.relay_secret("s").error().message(), "sesión desconocida");
}

TEST(PendingSessions, AnEntryExpiresSixtySecondsAfterItsToken) {
    Fixture f;
    ASSERT_TRUE(f.pending.insert("s", Fixture::entry(1000)));
    ASSERT_TRUE(f.pending.insert("forever", Fixture::entry(std::numeric_limits<std::uint64_t>::max())));

    // 1000 + 60 = 1060 is the last second at which the entry still counts; at 1061 it is gone.
    f.now->store(1060);
    EXPECT_TRUE(f.pending.accept("s").has_value());
    EXPECT_TRUE(f.pending.relay_secret("s").ok());

    f.now->store(1061);
    EXPECT_EQ(f.pending.relay_secret("s").error().message(), "sesión desconocida");
    EXPECT_FALSE(f.pending.accept("s").has_value());
    EXPECT_EQ(f.pending.size(), 1u);

    // Adding 60 to the largest 64-bit value would wrap round to 59 and make this entry look long
    // expired.
    f.now->store(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(f.pending.accept("forever").has_value());
}

TEST(PendingSessions, KeepsAtMostSixtyFourLiveEntries) {
    Fixture f;
    for (std::size_t i = 0; i < PendingSessions::capacity; ++i) {
        // The first entry expires earlier than the others.
        ASSERT_TRUE(f.pending.insert("s" + std::to_string(i), Fixture::entry(i == 0 ? 1000 : 9000)));
    }
    // A refused insert leaves nothing behind, so accepting the same id fails too.
    EXPECT_FALSE(f.pending.insert("new", Fixture::entry(9000)));
    EXPECT_FALSE(f.pending.accept("new").has_value());

    // Replacing a kept entry is not a new one.
    EXPECT_TRUE(f.pending.insert("s5", Fixture::entry(9000)));

    // An expired entry makes room.
    f.now->store(1061);
    // At 1061 "s0" has run out (1000 + 60), which frees exactly one place, and "new" fills the
    // table again.
    EXPECT_TRUE(f.pending.insert("new", Fixture::entry(9000)));
    EXPECT_EQ(f.pending.size(), PendingSessions::capacity);
}

}  // namespace
}  // namespace ov::client
