/*
 * Checks how HandshakeGate decides on a client's Initial: accept it, answer with a Retry, drop it,
 * or let it replace a handshake already held. Tests load a gate through opened and closed, then
 * ask admit for a verdict. To prove an address they build a Retry with retry_packet, pull out its
 * token as a client would, and present that token to admit. Time is passed in as nanoseconds, so
 * token ages are exact and no test has to wait.
 */
#include "client/net/handshake_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ov::client {
namespace {

using Kind = HandshakeGate::Verdict::Kind;

constexpr std::uint64_t second_ns = 1'000'000'000;

ngtcp2_cid cid_of(std::uint8_t fill) {
    ngtcp2_cid cid{};
    cid.datalen = 18;
    std::fill_n(cid.data, cid.datalen, fill);
    return cid;
}

asio::ip::udp::endpoint client_at(const std::string& address) {
    return {asio::ip::make_address(address), 40000};
}

// A client's first Initial, with no token.
ngtcp2_pkt_hd first_initial() {
    ngtcp2_pkt_hd initial{};
    initial.version = NGTCP2_PROTO_VER_V1;
    initial.dcid = cid_of(0xD0);
    initial.scid = cid_of(0x5C);
    return initial;
}

// The Initial a client sends back after `retry`: our token, and the Retry's
// source ID as its destination.
struct Retried {
    ngtcp2_pkt_hd initial;
    std::vector<std::uint8_t> token;
};

// Offsets follow from the length bytes: with an 18-byte destination ID, the source ID's length is
// at 5 + 1 + 18 = 24, the source ID starts at 25, and the token starts right after it. Reading the
// lengths with at() makes an empty or cut-off packet throw rather than be read out of bounds.
Retried answer_to(const std::vector<std::uint8_t>& retry) {
    // Flags and version (5 bytes), then each ID with its length; the
    // integrity tag (16 bytes) ends the packet, the token is in between.
    std::size_t at = 5;
    const std::size_t dcid_length = retry.at(at);
    at += 1 + dcid_length;
    const std::size_t scid_length = retry.at(at);
    // Version and source ID stay those of the first Initial; a client changes just the destination
    // ID and adds the token after a Retry.
    Retried out{first_initial(), {}};
    out.initial.dcid.datalen = scid_length;
    std::copy_n(retry.begin() + static_cast<std::ptrdiff_t>(at + 1), scid_length, out.initial.dcid.data);
    at += 1 + scid_length;
    out.token.assign(retry.begin() + static_cast<std::ptrdiff_t>(at), retry.end() - 16);
    return out;
}

// The Initial carrying the token (valid while `retried` lives).
ngtcp2_pkt_hd with_token(Retried& retried) {
    // The header points into `retried.token` without copying it, which is why a named Retried is
    // passed and has to outlive the header.
    ngtcp2_pkt_hd initial = retried.initial;
    initial.token = {retried.token.data(), retried.token.size()};
    return initial;
}

void open_many(HandshakeGate& gate, const std::string& address, std::size_t count) {
    // Places are taken directly, without asking admit, so a test can set up any load. These
    // Initials carry no token, so none is spent.
    for (std::size_t i = 0; i < count; ++i) gate.opened(asio::ip::make_address(address), first_initial(), 0);
}

// The verdict on an Initial from `from` that returns the token of a Retry
// the gate sent it a second ago.
HandshakeGate::Verdict admit_proven(HandshakeGate& gate, const asio::ip::udp::endpoint& from) {
    Retried back = answer_to(gate.retry_packet(from, first_initial(), second_ns));
    // A verdict takes no place by itself; the gate counts a handshake when opened is called.
    return gate.admit(from, with_token(back), 2 * second_ns);
}

TEST(HandshakeGate, AcceptsFreelyUntilAnAddressReachesItsShare) {
    HandshakeGate gate({});
    EXPECT_EQ(gate.admit(client_at("127.0.0.1"), first_initial(), second_ns).kind, Kind::accept);
    open_many(gate, "127.0.0.1", 8);
    // The address holds 8, its whole share, while the gate as a whole is still calm, so a
    // different address gets in. Closing one handshake brings it down to 7 and admits it again.
    EXPECT_EQ(gate.admit(client_at("127.0.0.1"), first_initial(), second_ns).kind, Kind::drop);
    EXPECT_EQ(gate.admit(client_at("127.0.0.2"), first_initial(), second_ns).kind, Kind::accept);
    gate.closed(asio::ip::make_address("127.0.0.1"));
    EXPECT_EQ(gate.admit(client_at("127.0.0.1"), first_initial(), second_ns).kind, Kind::accept);
}

TEST(HandshakeGate, UnderPressureOnlyAnAddressThatReturnedOurTokenGetsIn) {
    HandshakeGate gate({});
    // Two full addresses make 16 handshakes. The client's own address holds none, so the Retry
    // below comes from the total load and not from its share.
    open_many(gate, "127.0.0.2", 8);
    open_many(gate, "127.0.0.3", 8);
    const auto from = client_at("127.0.0.1");
    ASSERT_EQ(gate.admit(from, first_initial(), second_ns).kind, Kind::retry);

    const auto retry = gate.retry_packet(from, first_initial(), second_ns);
    ASSERT_FALSE(retry.empty());
    EXPECT_EQ(retry[0] & 0xF0, 0xF0) << "a long header of type Retry";
    Retried back = answer_to(retry);

    const auto verdict = gate.admit(from, with_token(back), 2 * second_ns);
    ASSERT_EQ(verdict.kind, Kind::accept);
    // After a Retry the client uses the Retry's source ID as its destination, so the ID it chose
    // first has to come back out of the token. QUIC servers must report that first ID to the
    // client in their transport parameters.
    ASSERT_TRUE(verdict.original_dcid.has_value());
    const ngtcp2_cid first = first_initial().dcid;
    EXPECT_TRUE(ngtcp2_cid_eq(&*verdict.original_dcid, &first));
}

TEST(HandshakeGate, RefusesTokensThatDoNotProveTheAddress) {
    HandshakeGate gate({});
    open_many(gate, "127.0.0.2", 8);
    open_many(gate, "127.0.0.3", 8);
    const auto from = client_at("127.0.0.1");
    const Retried back = answer_to(gate.retry_packet(from, first_initial(), second_ns));

    struct Case {
        const char* name;
        asio::ip::udp::endpoint from;
        std::uint64_t now_ns;
        bool tamper;
    };
    // The token was issued at 1 s, so a check at 2 s sees it 1 s old and one at 12 s sees it 11 s
    // old. Apart from the late one, each attempt differs from a valid one in a single thing:
    // address, port or one bit of the token.
    const Case cases[] = {
        {"another address", client_at("127.0.0.9"), 2 * second_ns, false},
        {"another port", {from.address(), 40001}, 2 * second_ns, false},
        {"after the token's lifetime", from, 12 * second_ns, false},
        {"a changed byte", from, 2 * second_ns, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy with token bytes of its own, so the flipped bit does not carry over to other uses
        // of `back`.
        Retried attempt = back;
        if (c.tamper) attempt.token[10] ^= 0x01;
        // A token that proves nothing is dropped, whereas an Initial with no token at all would be
        // asked to retry under this load.
        EXPECT_EQ(gate.admit(c.from, with_token(attempt), c.now_ns).kind, Kind::drop);
    }
    // A token from another endpoint's gate proves nothing here.
    HandshakeGate other({});
    Retried foreign = answer_to(other.retry_packet(from, first_initial(), second_ns));
    EXPECT_EQ(gate.admit(from, with_token(foreign), 2 * second_ns).kind, Kind::drop);
}

TEST(HandshakeGate, AFullGateLetsOnlyAProvenAddressWithinItsShareTakeAPlace) {
    HandshakeGate gate({});
    // Eight addresses with 8 handshakes each fill all 64 places. They share one /24, while the
    // proven client comes from another network.
    for (int i = 0; i < 8; ++i) open_many(gate, "127.0.1." + std::to_string(i), 8);
    ASSERT_EQ(gate.handshakes(), 64u);

    const auto proven = client_at("127.0.0.1");
    Retried back = answer_to(gate.retry_packet(proven, first_initial(), second_ns));
    const auto verdict = gate.admit(proven, with_token(back), 2 * second_ns);
    EXPECT_EQ(verdict.kind, Kind::replace);
    ASSERT_TRUE(verdict.original_dcid.has_value());
    const ngtcp2_cid first = first_initial().dcid;
    EXPECT_TRUE(ngtcp2_cid_eq(&*verdict.original_dcid, &first));

    EXPECT_EQ(gate.admit(client_at("127.0.0.2"), first_initial(), 2 * second_ns).kind, Kind::retry);

    // An address holding its whole share takes no other's place, proven or not.
    const auto crowded = client_at("127.0.1.0");
    Retried crowded_back = answer_to(gate.retry_packet(crowded, first_initial(), second_ns));
    EXPECT_EQ(gate.admit(crowded, with_token(crowded_back), 2 * second_ns).kind, Kind::drop);

    gate.closed(asio::ip::make_address("127.0.1.0"));
    // One place is free again, so the verdict is accept instead of replace. The token still works
    // because no handshake was opened with it.
    EXPECT_EQ(gate.admit(proven, with_token(back), 2 * second_ns).kind, Kind::accept);
}

// A full gate of eight places: which proven newcomer may take a place, and
// from which network.
TEST(HandshakeGate, AFullGateTakesAPlaceOnlyFromTheMostCrowdedNetworkAndNeverAnOnlyOne) {
    // The per-address limit equals the whole gate, so it decides none of the cases below; what
    // counts is how the places are spread over networks.
    const HandshakeGate::Limits limits{.max_handshakes = 8, .max_handshakes_per_address = 8, .retry_from = 4};
    struct Holding {
        const char* address;
        std::size_t count;
    };
    struct Case {
        const char* name;
        std::vector<Holding> held;
        const char* newcomer;
        Kind expected;
        const char* crowded_group;  // for `replace`
    };
    // A place moves only if the most crowded network holds at least two more than the newcomer's
    // own. With 3 against 2, a move would just swap the two counts, so it is a drop; with 4
    // against 2, both end at 3. The same rule protects networks holding one each from a newcomer
    // holding none. In the last case, a mapped address counted as a network of its own would hold
    // 0 against 6 and wrongly win a place.
    const Case cases[] = {
        {"eight networks holding one each keep their places",
         {{"10.0.1.1", 1},
          {"10.0.2.1", 1},
          {"10.0.3.1", 1},
          {"10.0.4.1", 1},
          {"10.0.5.1", 1},
          {"10.0.6.1", 1},
          {"10.0.7.1", 1},
          {"10.0.8.1", 1}},
         "10.0.9.1",
         Kind::drop,
         nullptr},
        {"a newcomer takes from the network holding most, not from the one holding one",
         {{"10.0.1.1", 1}, {"10.0.2.1", 4}, {"10.0.3.1", 3}},
         "10.0.9.1",
         Kind::replace,
         "10.0.2.0"},
        {"addresses of one /24 count together",
         {{"10.0.1.1", 1}, {"10.0.2.1", 2}, {"10.0.2.2", 2}, {"10.0.3.1", 3}},
         "10.0.9.1",
         Kind::replace,
         "10.0.2.0"},
        {"a network gets no place from another holding one more",
         {{"10.0.1.1", 3}, {"10.0.2.1", 3}, {"10.0.3.1", 2}},
         "10.0.3.2",
         Kind::drop,
         nullptr},
        {"a network gets a place from another holding two more",
         {{"10.0.1.1", 4}, {"10.0.2.1", 2}, {"10.0.3.1", 2}},
         "10.0.3.2",
         Kind::replace,
         "10.0.1.0"},
        {"the most crowded network takes no place from itself",
         {{"10.0.1.1", 5}, {"10.0.2.1", 3}},
         "10.0.1.2",
         Kind::drop,
         nullptr},
        {"addresses of one /64 count together",
         {{"2001:db8:0:1::1", 3}, {"2001:db8:0:1::2", 3}, {"2001:db8:0:2::1", 2}},
         "2001:db8:0:3::1",
         Kind::replace,
         "2001:db8:0:1::"},
        {"an IPv4 address in IPv6 form counts in its /24",
         {{"10.0.1.1", 6}, {"10.0.2.1", 2}},
         "::ffff:10.0.1.9",
         Kind::drop,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandshakeGate gate(limits);
        for (const auto& holding : c.held) open_many(gate, holding.address, holding.count);
        // Guards the table: the counts of each case must add up to 8, or the gate would not be
        // full and the verdict would test something else.
        ASSERT_EQ(gate.handshakes(), limits.max_handshakes);
        const auto verdict = admit_proven(gate, client_at(c.newcomer));
        EXPECT_EQ(verdict.kind, c.expected);
        if (c.expected == Kind::replace) {
            ASSERT_TRUE(verdict.crowded_group.has_value());
            EXPECT_EQ(verdict.crowded_group->to_string(), c.crowded_group);
        }
    }
}

TEST(HandshakeGate, ATokenAdmitsOneHandshakeOnly) {
    HandshakeGate gate({});
    open_many(gate, "127.0.0.2", 8);
    open_many(gate, "127.0.0.3", 8);
    const auto from = client_at("127.0.0.1");
    Retried back = answer_to(gate.retry_packet(from, first_initial(), second_ns));
    ASSERT_EQ(gate.admit(from, with_token(back), 2 * second_ns).kind, Kind::accept);
    // Dropped, not spent: the client's next Initial may still get in.
    ASSERT_EQ(gate.admit(from, with_token(back), 2 * second_ns).kind, Kind::accept);
    // Opening with the token is what spends it. Closing at once gives the place back, so the drop
    // below is due to the replay and not to the address's share.
    gate.opened(from.address(), with_token(back), 2 * second_ns);
    gate.closed(from.address());

    EXPECT_EQ(gate.admit(from, with_token(back), 3 * second_ns).kind, Kind::drop) << "a replayed token";
    // This token is issued for the same address, Initial and time as the spent one, so the gate
    // must tell the two apart by something else.
    EXPECT_EQ(admit_proven(gate, from).kind, Kind::accept) << "a fresh token";
}

TEST(HandshakeGate, TokensSpentBeyondWhatItRemembersAreStillRefused) {
    // Five tokens are spent while the gate remembers two, so the older ones must be refused
    // without being remembered one by one.
    HandshakeGate gate({.spent_tokens_kept = 2});
    open_many(gate, "127.0.0.2", 8);
    open_many(gate, "127.0.0.3", 8);
    const auto from = client_at("127.0.0.1");
    std::vector<Retried> spent;
    // Token i is issued at 1 + i seconds and spent half a second later: the first at 1 s and 1.5
    // s, the last at 5 s and 5.5 s.
    for (std::uint64_t i = 0; i < 5; ++i) {
        spent.push_back(answer_to(gate.retry_packet(from, first_initial(), (1 + i) * second_ns)));
        const std::uint64_t at = (1 + i) * second_ns + second_ns / 2;
        ASSERT_EQ(gate.admit(from, with_token(spent.back()), at).kind, Kind::accept);
        gate.opened(from.address(), with_token(spent.back()), at);
        gate.closed(from.address());
    }
    for (auto& token : spent) EXPECT_EQ(gate.admit(from, with_token(token), 6 * second_ns).kind, Kind::drop);
    Retried fresh = answer_to(gate.retry_packet(from, first_initial(), 6 * second_ns));
    // Refusing forgotten tokens must not shut out new ones: this one is issued after the last was
    // spent and is accepted 1000 ns later.
    EXPECT_EQ(gate.admit(from, with_token(fresh), 6 * second_ns + 1000).kind, Kind::accept);
}

}  // namespace
}  // namespace ov::client
