#pragma once

#include <ngtcp2/ngtcp2.h>

#include <asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "client/net/spent_tokens.hpp"

namespace ov::client {

// Decides which client Initials may cost a server endpoint a connection.
//
// A connection in its handshake holds TLS and QUIC state for an address that
// nothing has proven yet. The gate keeps their number bounded overall and per
// source address, and once enough of them are open it asks unproven
// addresses to come back with a Retry token: a token the gate sealed itself,
// so checking it needs no state beyond the tokens already spent: each admits
// one handshake. When every place is taken, a proven address may have a place
// of the address group (see `address_group`) that holds the most, when that
// holds at least two more than the newcomer's group would: handshakes a path
// lets no further than their Initials must not keep real clients out, and a
// party with many addresses must not push out the one handshake of another.
class HandshakeGate {
public:
    struct Limits {
        std::size_t max_handshakes = 64;
        std::size_t max_handshakes_per_address = 8;
        // From this many handshakes on, an Initial without a valid token gets a Retry.
        std::size_t retry_from = 16;
        std::chrono::seconds token_lifetime{10};
        // Spent tokens remembered at most (see `SpentTokens`).
        std::size_t spent_tokens_kept = 4096;
    };

    struct Verdict {
        // `replace`: accept once a handshake of `crowded_group` has made room.
        enum class Kind { accept, replace, retry, drop } kind;
        // For an Initial that carried our token: the destination ID
        // of the client's first Initial, before the Retry.
        std::optional<ngtcp2_cid> original_dcid;
        std::optional<asio::ip::address> crowded_group;
    };

    explicit HandshakeGate(Limits limits);

    Verdict admit(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                  std::uint64_t now_ns) const;

    // The Retry packet that answers `initial` from `from`, or empty if one cannot be built.
    std::vector<std::uint8_t> retry_packet(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                                           std::uint64_t now_ns) const;

    // A connection for `initial` from `address` began its handshake: the
    // token it carried, if any, is spent.
    void opened(const asio::ip::address& address, const ngtcp2_pkt_hd& initial, std::uint64_t now_ns);
    // A connection from `address` left its handshake (completed or gone).
    void closed(const asio::ip::address& address);

    std::size_t handshakes() const { return total_; }
    // Enough handshakes are open that unproven addresses get a Retry.
    bool under_pressure() const { return total_ >= limits_.retry_from; }

private:
    std::optional<ngtcp2_cid> verified_token(const asio::ip::udp::endpoint& from,
                                             const ngtcp2_pkt_hd& initial, std::uint64_t now_ns) const;
    // The group holding the most handshakes, and how many it holds.
    std::pair<asio::ip::address, std::size_t> most_crowded_group() const;

    Limits limits_;
    std::array<std::uint8_t, 32> token_secret_{};
    SpentTokens spent_tokens_;
    std::size_t total_ = 0;
    std::map<asio::ip::address, std::size_t> per_address_;
    std::map<asio::ip::address, std::size_t> per_group_;
};

}  // namespace ov::client
