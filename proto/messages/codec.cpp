/*
 * Turns messages of the four families into bytes and back. The encode_into overloads forward to
 * one template that appends to the caller's buffer through a wire::Writer; decode runs a
 * wire::Reader over the input and turns the fault it recorded into an error text. No state
 * outlives a call.
 */
#include "proto/messages/codec.hpp"

#include <string>

#include "proto/messages/value_codec.hpp"

namespace ov::proto {

namespace {

// Room for a small message, so that one does not grow the buffer field by field.
constexpr std::size_t small_message_room = 64;

template <class M>
void encode_message(const M& message, std::vector<std::uint8_t>& out) {
    // With 100 of 120 bytes used, only 20 are free, so room for at least 164 is reserved.
    if (out.capacity() - out.size() < small_message_room) out.reserve(out.size() + small_message_room);
    wire::Writer writer(out);
    wire::put(writer, message);
}

}  // namespace

void encode_into(const ClientToServer& message, std::vector<std::uint8_t>& out) {
    encode_message(message, out);
}
void encode_into(const ServerToClient& message, std::vector<std::uint8_t>& out) {
    encode_message(message, out);
}
void encode_into(const ViewerToHost& message, std::vector<std::uint8_t>& out) {
    encode_message(message, out);
}
void encode_into(const HostToViewer& message, std::vector<std::uint8_t>& out) {
    encode_message(message, out);
}

template <class M>
Result<M> decode(std::span<const std::uint8_t> bytes) {
    wire::Reader reader(bytes);
    M message;
    if (!wire::get(reader, message)) return Error(std::string(wire::fault_text(reader.fault())));
    return message;
}

// The body of `decode` is visible only here, so a family needs its instantiation in this list as
// well as the extern declaration in the header.
template Result<ClientToServer> decode<ClientToServer>(std::span<const std::uint8_t>);
template Result<ServerToClient> decode<ServerToClient>(std::span<const std::uint8_t>);
template Result<ViewerToHost> decode<ViewerToHost>(std::span<const std::uint8_t>);
template Result<HostToViewer> decode<HostToViewer>(std::span<const std::uint8_t>);

}  // namespace ov::proto
