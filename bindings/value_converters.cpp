#include "bindings/value_converters.hpp"

namespace ov::bindings {
namespace {

std::span<const std::uint8_t> utf8(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string StringConverter::read(ByteReader& reader) {
    const Bytes bytes = reader.readBytes(reader.readLength());
    return {bytes.begin(), bytes.end()};
}

void StringConverter::write(std::string_view value, ByteWriter& writer) {
    writer.writeLength(value.size());
    writer.writeBytes(utf8(value));
}

std::string StringConverter::lift(ReceivedBuffer buffer) {
    const auto bytes = buffer.bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

ByteBuffer StringConverter::lower(std::string_view value) {
    return bufferFromBytes(utf8(value));
}

}  // namespace ov::bindings
