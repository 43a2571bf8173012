/*
 * Remembers spent tokens as digests in a hash set, which answers lookups, and in a queue ordered
 * by time of spending, which decides what goes first. The two change together. An entry dropped
 * for lack of room is no longer found, so a caller needs validity as well as contains to turn a
 * replay down.
 */
#include "client/net/spent_tokens.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace ov::client {

SpentTokens::SpentTokens(std::size_t capacity, std::chrono::nanoseconds lifetime)
    : capacity_(std::max<std::size_t>(capacity, 1)), lifetime_(lifetime) {}

std::size_t SpentTokens::DigestHash::operator()(const Digest& digest) const {
    std::size_t value = 0;
    // Digest bytes are evenly spread already, so the leading ones serve as the hash.
    std::memcpy(&value, digest.data(), sizeof value);
    return value;
}

SpentTokens::Digest SpentTokens::digest_of(std::span<const std::uint8_t> token) {
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), token.data(), token.size(), nullptr, 0);
    return digest;
}

bool SpentTokens::contains(std::span<const std::uint8_t> token) const {
    return digests_.contains(digest_of(token));
}

void SpentTokens::add(std::span<const std::uint8_t> token, std::uint64_t now_ns) {
    forget_expired(now_ns);
    if (by_age_.size() == capacity_) forget_earliest();
    const Digest digest = digest_of(token);
    // A token already held keeps its first time and gets no second queue entry.
    if (!digests_.insert(digest).second) return;
    by_age_.push_back({digest, now_ns});
}

std::chrono::nanoseconds SpentTokens::validity(std::uint64_t now_ns) const {
    if (!forgotten_at_ns_) return lifetime_;
    // A forgotten token was issued before it was spent: older than this.
    const std::chrono::nanoseconds since(now_ns > *forgotten_at_ns_ ? now_ns - *forgotten_at_ns_ : 0);
    // With a 10 s lifetime and a forgotten token spent at 100 s, the answer at 104 s is 4 s; from
    // 110 s it is 10 s again.
    return std::min(since, lifetime_);
}

void SpentTokens::forget_expired(std::uint64_t now_ns) {
    // A token spent more than a lifetime ago was issued before that: it no
    // longer verifies.
    const auto lifetime = static_cast<std::uint64_t>(lifetime_.count());
    while (!by_age_.empty() && now_ns - by_age_.front().at_ns > lifetime) {
        digests_.erase(by_age_.front().digest);
        by_age_.pop_front();
    }
}

void SpentTokens::forget_earliest() {
    forgotten_at_ns_ = by_age_.front().at_ns;
    digests_.erase(by_age_.front().digest);
    by_age_.pop_front();
}

}  // namespace ov::client
