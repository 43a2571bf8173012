/*
 * Moves text across the engine boundary. Both outgoing paths repair it with lossy_utf8 first,
 * while both incoming paths take the bytes as they come.
 */
#include "bindings/value_converters.hpp"

#include "proto/base/utf8_lossy.hpp"

namespace ov::bindings {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string StringConverter::read(ByteReader& reader) {
    const Bytes bytes = reader.readBytes(reader.readLength());
    return {bytes.begin(), bytes.end()};
}

void StringConverter::write(std::string_view value, ByteWriter& writer) {
    const std::string text = lossy_utf8(value);
    // Counts the repaired text, not the argument: a lone 0xFF byte becomes the three bytes of
    // U+FFFD, so the length written is 3.
    writer.writeLength(text.size());
    writer.writeBytes(bytesOf(text));
}

std::string StringConverter::lift(ReceivedBuffer buffer) {
    const auto bytes = buffer.bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

ByteBuffer StringConverter::lower(std::string_view value) {
    return bufferFromBytes(bytesOf(lossy_utf8(value)));
}

}  // namespace ov::bindings
