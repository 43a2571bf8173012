#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/messages/peer.hpp"
#include "proto/messages/signalling.hpp"

// The compact encoding of the four message families. A message is its
// variant's tag followed by the variant's fields, with no framing of its own.
namespace ov::proto {

// Appends the encoding of `message` to `out`; whatever `out` holds stays in front.
void encode_into(const ClientToServer& message, std::vector<std::uint8_t>& out);
void encode_into(const ServerToClient& message, std::vector<std::uint8_t>& out);
void encode_into(const ViewerToHost& message, std::vector<std::uint8_t>& out);
void encode_into(const HostToViewer& message, std::vector<std::uint8_t>& out);

template <class M>
requires requires(const M& message, std::vector<std::uint8_t>& out) {
    encode_into(message, out);
}
std::vector<std::uint8_t> encode(const M& message) {
    std::vector<std::uint8_t> out;
    encode_into(message, out);
    return out;
}

// Decodes one message of family M from the front of `bytes`. Bytes after the
// message's last field are ignored. Fails with the first fault met.
template <class M>
Result<M> decode(std::span<const std::uint8_t> bytes);

extern template Result<ClientToServer> decode<ClientToServer>(std::span<const std::uint8_t>);
extern template Result<ServerToClient> decode<ServerToClient>(std::span<const std::uint8_t>);
extern template Result<ViewerToHost> decode<ViewerToHost>(std::span<const std::uint8_t>);
extern template Result<HostToViewer> decode<HostToViewer>(std::span<const std::uint8_t>);

}  // namespace ov::proto
