#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_set>

namespace ov::client {

// The Retry tokens that have admitted a handshake, remembered for as long as
// they are valid, so that each admits one only. At most `capacity` are kept;
// when one more comes, the one spent earliest is forgotten and from then on
// every token issued before that one was spent counts as too old: a replay
// never gets through, and a flood of spent tokens shortens what the newest
// tokens have left rather than growing the memory.
class SpentTokens {
public:
    SpentTokens(std::size_t capacity, std::chrono::nanoseconds lifetime);

    bool contains(std::span<const std::uint8_t> token) const;
    void add(std::span<const std::uint8_t> token, std::uint64_t now_ns);

    // How long after it was issued a token is still good at `now_ns`: the
    // whole lifetime, or less while tokens issued before a forgotten one's
    // use must not get through.
    std::chrono::nanoseconds validity(std::uint64_t now_ns) const;

    std::size_t size() const { return by_age_.size(); }

private:
    using Digest = std::array<std::uint8_t, 16>;
    struct DigestHash {
        std::size_t operator()(const Digest& digest) const;
    };
    struct Spent {
        Digest digest;
        std::uint64_t at_ns;
    };

    static Digest digest_of(std::span<const std::uint8_t> token);
    void forget_expired(std::uint64_t now_ns);
    void forget_earliest();

    std::size_t capacity_;
    std::chrono::nanoseconds lifetime_;
    std::deque<Spent> by_age_;  // earliest spent first
    std::unordered_set<Digest, DigestHash> digests_;
    // When the latest forgotten token was spent, while that is within a lifetime.
    std::optional<std::uint64_t> forgotten_at_ns_;
};

}  // namespace ov::client
