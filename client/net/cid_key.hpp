/*
 * Copies a connection ID into a fixed array beside its length; equality and hashing look only at
 * the bytes within that length.
 */
#pragma once

#include <ngtcp2/ngtcp2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace ov::client {

// A connection ID as a map key, held inline so that routing a datagram
// allocates nothing.
class CidKey {
public:
    // A longer ID is cut to NGTCP2_MAX_CIDLEN, which keeps the copy inside the array. The length
    // is part of the key, so an ID and its own prefix differ.
    explicit CidKey(std::span<const std::uint8_t> cid)
        : length_(static_cast<std::uint8_t>(std::min<std::size_t>(cid.size(), NGTCP2_MAX_CIDLEN))) {
        std::memcpy(bytes_.data(), cid.data(), length_);
    }

    bool operator==(const CidKey& other) const {
        return length_ == other.length_ && std::memcmp(bytes_.data(), other.bytes_.data(), length_) == 0;
    }

    struct Hash {
        std::size_t operator()(const CidKey& key) const {
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(key.bytes_.data()), key.length_));
        }
    };

private:
    std::array<std::uint8_t, NGTCP2_MAX_CIDLEN> bytes_{};
    std::uint8_t length_;
};

}  // namespace ov::client
