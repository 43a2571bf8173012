/*
 * Judges client Initials by how many handshakes are open in total, per address and per address
 * group. admit changes nothing: the caller acts on its verdict, then reports opened once a
 * connection exists and closed when its handshake ends, and these two move the three counts
 * together. A token sent out by retry_packet returns in a later Initial, where verified_token
 * checks it.
 */
#include "client/net/handshake_gate.hpp"

#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

#include <algorithm>

#include "client/net/address_group.hpp"

namespace ov::client {
namespace {

// The connection ID a Retry asks the client to use; our routing length.
constexpr std::size_t retry_cid_length = 18;
// A Retry packet: header, both connection IDs, the token and the integrity tag.
constexpr std::size_t retry_packet_room = 256 + NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN;

// The result points into the endpoint itself, which must outlive its use.
const ngtcp2_sockaddr* sockaddr_of(const asio::ip::udp::endpoint& endpoint) {
    return reinterpret_cast<const ngtcp2_sockaddr*>(endpoint.data());
}

ngtcp2_socklen socklen_of(const asio::ip::udp::endpoint& endpoint) {
    return static_cast<ngtcp2_socklen>(endpoint.size());
}

std::span<const std::uint8_t> token_of(const ngtcp2_pkt_hd& initial) {
    return {initial.token.base, initial.token.len};
}

std::size_t count_in(const std::map<asio::ip::address, std::size_t>& counts, const asio::ip::address& key) {
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

// The key must be present, as the iterator is not checked. Entries that reach zero are erased, so
// the maps do not grow with every address ever seen.
void count_down(std::map<asio::ip::address, std::size_t>& counts, const asio::ip::address& key) {
    auto it = counts.find(key);
    if (--it->second == 0) counts.erase(it);
}

}  // namespace

HandshakeGate::HandshakeGate(Limits limits)
    : limits_(limits), spent_tokens_(limits.spent_tokens_kept, limits.token_lifetime) {
    // Drawn anew for each gate, so a token sealed by another gate, or before a restart, does not
    // verify.
    randombytes_buf(token_secret_.data(), token_secret_.size());
}

HandshakeGate::Verdict HandshakeGate::admit(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& initial,
                                            std::uint64_t now_ns) const {
    std::optional<ngtcp2_cid> original_dcid;
    if (initial.token.len > 0) {
        // We hand out no other tokens: one that does not verify is forged,
        // stale or spent.
        original_dcid = verified_token(from, initial, now_ns);
        if (!original_dcid) return {Verdict::Kind::drop, std::nullopt, std::nullopt};
    }
    // With the default limits, an Initial without a token goes on while 15 handshakes are open and
    // gets a Retry from 16 on.
    if (!original_dcid && under_pressure()) return {Verdict::Kind::retry, std::nullopt, std::nullopt};
    if (count_in(per_address_, from.address()) >= limits_.max_handshakes_per_address) {
        return {Verdict::Kind::drop, std::nullopt, std::nullopt};
    }
    if (total_ < limits_.max_handshakes) return {Verdict::Kind::accept, original_dcid, std::nullopt};

    // Only a proven address may take another handshake's place, and only
    // from a group that would still hold at least as many as the newcomer's.
    if (!original_dcid) return {Verdict::Kind::drop, std::nullopt, std::nullopt};
    const auto [crowded, held] = most_crowded_group();
    // The margin of two keeps a swap from merely turning the imbalance round. If the newcomer's
    // group holds 1, a group of 2 keeps its places (2 < 3), while a group of 3 gives one up and
    // both end with 2.
    if (held < count_in(per_group_, address_group(from.address())) + 2) {
        return {Verdict::Kind::drop, std::nullopt, std::nullopt};
    }
    return {Verdict::Kind::replace, original_dcid, crowded};
}

std::optional<ngtcp2_cid> HandshakeGate::verified_token(const asio::ip::udp::endpoint& from,
                                                        const ngtcp2_pkt_hd& initial,
                                                        std::uint64_t now_ns) const {
    // A spent token would still pass the check below until it expires, so it has to be caught
    // here.
    if (spent_tokens_.contains(token_of(initial))) return std::nullopt;
    ngtcp2_cid original{};
    // The token is bound to the QUIC version, the client's address and port, and the ID the Retry
    // chose, so it fails when any of these differ.
    const int rv = ngtcp2_crypto_verify_retry_token(
        &original, initial.token.base, initial.token.len, token_secret_.data(), token_secret_.size(),
        initial.version, sockaddr_of(from), socklen_of(from), &initial.dcid,
        static_cast<ngtcp2_duration>(spent_tokens_.validity(now_ns).count()), now_ns);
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
    // The client's first destination ID is sealed into the token, which is how verified_token can
    // return it without the gate having stored it.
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

void HandshakeGate::opened(const asio::ip::address& address, const ngtcp2_pkt_hd& initial,
                           std::uint64_t now_ns) {
    // admit drops Initials whose token does not verify, so a token seen here is one of ours.
    if (initial.token.len > 0) spent_tokens_.add(token_of(initial), now_ns);
    ++total_;
    ++per_address_[address];
    ++per_group_[address_group(address)];
}

void HandshakeGate::closed(const asio::ip::address& address) {
    // Keeps count_down's precondition: an address counted here has its group counted too, since
    // opened raises both.
    if (count_in(per_address_, address) == 0) return;
    --total_;
    count_down(per_address_, address);
    count_down(per_group_, address_group(address));
}

std::pair<asio::ip::address, std::size_t> HandshakeGate::most_crowded_group() const {
    const auto most = std::ranges::max_element(
        per_group_, [](const auto& a, const auto& b) { return a.second < b.second; });
    // With no handshakes open the count is 0, which admit's margin test turns into a drop.
    if (most == per_group_.end()) return {};
    return *most;
}

}  // namespace ov::client
