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
#include <vector>

namespace ov::client {

// Decides which client Initials may cost a server endpoint a connection.
//
// A connection in its handshake holds TLS and QUIC state for an address that
// nothing has proven yet. The gate keeps their number bounded overall and per
// source address, and once enough of them are open it asks unproven
// addresses to come back with a Retry token: a token the gate sealed itself,
// so checking it needs no state. When every place is taken, a proven address
// may have the place of a handshake that has made no progress: handshakes a
// path lets no further than their Initials must not keep real clients out.
class HandshakeGate {
public:
    struct Limits {
        std::size_t max_handshakes = 64;
        std::size_t max_handshakes_per_address = 8;
        // From this many handshakes on, an Initial without a valid token gets a Retry.
        std::size_t retry_from = 16;
        std::chrono::seconds token_lifetime{10};
    };

    struct Verdict {
        // `replace`: accept once a handshake that has made no progress has
        // made room (the oldest of them); drop when there is none.
        enum class Kind { accept, replace, retry, drop } kind;
        // For an Initial that carried our token: the destination ID
        // of the client's first Initial, before the Retry.
        std::optional<ngtcp2_cid> original_dcid;
    };

    explicit HandshakeGate(Limits limits);

    Verdict admit(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                  std::uint64_t now_ns) const;

    // The Retry packet that answers `initial` from `from`, or empty if one cannot be built.
    std::vector<std::uint8_t> retry_packet(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                                           std::uint64_t now_ns) const;

    // A connection from `address` began its handshake, or left it (completed or gone).
    void opened(const asio::ip::address& address);
    void closed(const asio::ip::address& address);

    std::size_t handshakes() const { return total_; }

private:
    std::optional<ngtcp2_cid> verified_token(const asio::ip::udp::endpoint& from,
                                             const ngtcp2_pkt_hd& initial, std::uint64_t now_ns) const;
    std::size_t handshakes_from(const asio::ip::address& address) const;

    Limits limits_;
    std::array<std::uint8_t, 32> token_secret_{};
    std::size_t total_ = 0;
    std::map<asio::ip::address, std::size_t> per_address_;
};

}  // namespace ov::client
