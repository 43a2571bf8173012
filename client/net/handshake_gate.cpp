#include "client/net/handshake_gate.hpp"

#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

namespace ov::client {
namespace {

// The connection ID a Retry asks the client to use; our routing length.
constexpr std::size_t retry_cid_length = 18;
// A Retry packet: header, both connection IDs, the token and the integrity tag.
constexpr std::size_t retry_packet_room = 256 + NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN;

const ngtcp2_sockaddr* sockaddr_of(const asio::ip::udp::endpoint& endpoint) {
    return reinterpret_cast<const ngtcp2_sockaddr*>(endpoint.data());
}

ngtcp2_socklen socklen_of(const asio::ip::udp::endpoint& endpoint) {
    return static_cast<ngtcp2_socklen>(endpoint.size());
}

}  // namespace

HandshakeGate::HandshakeGate(Limits limits) : limits_(limits) {
    randombytes_buf(token_secret_.data(), token_secret_.size());
}

HandshakeGate::Verdict HandshakeGate::admit(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                                            std::uint64_t now_ns) const {
    std::optional<ngtcp2_cid> original_dcid;
    if (initial.token.len > 0) {
        // We hand out no other tokens: one that does not verify is forged or stale.
        original_dcid = verified_token(from, initial, now_ns);
        if (!original_dcid) return {Verdict::Kind::drop, std::nullopt};
    }
    if (!original_dcid && total_ >= limits_.retry_from) return {Verdict::Kind::retry, std::nullopt};
    if (handshakes_from(from.address()) >= limits_.max_handshakes_per_address) {
        return {Verdict::Kind::drop, std::nullopt};
    }
    if (total_ >= limits_.max_handshakes) {
        // Only a proven address may take another handshake's place.
        if (!original_dcid) return {Verdict::Kind::drop, std::nullopt};
        return {Verdict::Kind::replace, original_dcid};
    }
    return {Verdict::Kind::accept, original_dcid};
}

std::optional<ngtcp2_cid> HandshakeGate::verified_token(const asio::ip::udp::endpoint& from,
                                                        const ngtcp2_pkt_hd& initial,
                                                        std::uint64_t now_ns) const {
    ngtcp2_cid original{};
    const auto lifetime = std::chrono::duration_cast<std::chrono::nanoseconds>(limits_.token_lifetime);
    const int rv = ngtcp2_crypto_verify_retry_token(
        &original, initial.token.base, initial.token.len, token_secret_.data(), token_secret_.size(),
        initial.version, sockaddr_of(from), socklen_of(from), &initial.dcid,
        static_cast<ngtcp2_duration>(lifetime.count()), now_ns);
    if (rv != 0) return std::nullopt;
    return original;
}

std::vector<std::uint8_t> HandshakeGate::retry_packet(const asio::ip::udp::endpoint& from,
                                                      const ngtcp2_pkt_hd& initial,
                                                      std::uint64_t now_ns) const {
    ngtcp2_cid retry_scid{};
    retry_scid.datalen = retry_cid_length;
    randombytes_buf(retry_scid.data, retry_scid.datalen);

    std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token{};
    const ngtcp2_ssize token_length = ngtcp2_crypto_generate_retry_token(
        token.data(), token_secret_.data(), token_secret_.size(), initial.version, sockaddr_of(from),
        socklen_of(from), &retry_scid, &initial.dcid, now_ns);
    if (token_length < 0) return {};

    std::vector<std::uint8_t> packet(retry_packet_room);
    const ngtcp2_ssize length =
        ngtcp2_crypto_write_retry(packet.data(), packet.size(), initial.version, &initial.scid, &retry_scid,
                                  &initial.dcid, token.data(), static_cast<std::size_t>(token_length));
    if (length < 0) return {};
    packet.resize(static_cast<std::size_t>(length));
    return packet;
}

void HandshakeGate::opened(const asio::ip::address& address) {
    ++total_;
    ++per_address_[address];
}

void HandshakeGate::closed(const asio::ip::address& address) {
    auto it = per_address_.find(address);
    if (it == per_address_.end()) return;
    --total_;
    if (--it->second == 0) per_address_.erase(it);
}

std::size_t HandshakeGate::handshakes_from(const asio::ip::address& address) const {
    auto it = per_address_.find(address);
    return it == per_address_.end() ? 0 : it->second;
}

}  // namespace ov::client
