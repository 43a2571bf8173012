#include "bindings/byte_reader.hpp"

namespace ov::bindings {

std::size_t ByteReader::readLength() {
    const auto length = readInt<std::int32_t>();
    // The engine never writes a negative length; no buffer could hold what it claims.
    if (length < 0) throw BridgeInternalError(BridgeInternalError::Case::bufferOverflow);
    return static_cast<std::size_t>(length);
}

std::vector<std::uint8_t> ByteReader::readBytes(std::size_t count) {
    const auto bytes = take(count);
    return {bytes.begin(), bytes.end()};
}

std::span<const std::uint8_t> ByteReader::take(std::size_t count) {
    if (data_.size() - offset_ < count) throw BridgeInternalError(BridgeInternalError::Case::bufferOverflow);
    const auto bytes = data_.subspan(offset_, count);
    offset_ += count;
    return bytes;
}

}  // namespace ov::bindings
