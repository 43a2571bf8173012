#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/wake/mac_address.hpp"
#include "proto/base/result.hpp"

// The tokens the local web fixture signs and the local signalling server
// reads: JWS compact, header {"alg":"EdDSA"}, Ed25519 over the first two
// parts, Base64url without padding. The server checks the signature, the
// type and the expiry (with the same 60 s of tolerance as the engine) and
// reads only what it routes by.
namespace ov::testing {

using FixtureKey = std::array<std::uint8_t, 32>;

// A device token (typ "device"): the remote ID the device registers under.
struct DeviceClaims {
    std::string remote_id;
};

// A session token (typ "session", audience "orvane-relay"): who asks, for
// which host, under which session id.
struct SessionRoute {
    std::string sid;
    std::string target;
    std::string subject;
    bool unattended = false;
};

// A wake token (typ "wake"): the computer to wake, its cards' hardware
// addresses and the remote IDs of the hosts that may send the packets.
struct WakeClaims {
    std::string target;
    std::vector<client::MacAddress> macs;
    std::vector<std::string> helpers;
};

// `now` is the wall clock in seconds since 1970.
Result<DeviceClaims> read_device_token(std::string_view token, const FixtureKey& key, std::uint64_t now);
Result<SessionRoute> read_session_token(std::string_view token, const FixtureKey& key, std::uint64_t now);
Result<WakeClaims> read_wake_token(std::string_view token, const FixtureKey& key, std::uint64_t now);

// Reads a key written as 64 hex digits (surrounding white space allowed).
Result<FixtureKey> parse_fixture_key(std::string_view text);

}  // namespace ov::testing
