#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "proto/messages/codec.hpp"

namespace ov::proto::fuzz {

// Decodes `data` as a message of family M; whatever decodes (every field
// within its bound) must encode to a body that decodes again to the same
// message. Values are compared by their encodings, which compare floats bit
// for bit (a NaN is not equal to itself).
template <class M>
void check_round_trip(const std::uint8_t* data, std::size_t size) {
    const auto first = decode<M>(std::span(data, size));
    if (!first.ok()) return;
    const auto encoded = encode(*first);
    const auto second = decode<M>(encoded);
    if (!second.ok()) std::abort();
    if (encode(*second) != encoded) std::abort();
    // The encoding never exceeds the input it came from: bytes after the last
    // field are dropped, and longer forms of a number are written shortest.
    if (encoded.size() > size) std::abort();
}

}  // namespace ov::proto::fuzz
