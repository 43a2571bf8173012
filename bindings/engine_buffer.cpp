/*
 * Copies application bytes into engine buffers and gives received buffers back, running both
 * engine calls through `callCore`, where a failure stops the program.
 */
#include "bindings/engine_buffer.hpp"

#include <limits>
#include <string>

#include "bindings/call_core.hpp"
#include "bindings/engine_api.hpp"

namespace ov::bindings {

ByteBuffer bufferFromBytes(std::span<const std::uint8_t> bytes) {
    // The slice's length is a signed 32-bit field: 2147483647 bytes still pass, and one more stops
    // the program before the cast could change the value.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        fatalError("ByteBuffer.from: " + std::to_string(bytes.size()) + " bytes do not fit in one buffer");
    }
    const ByteSlice slice{static_cast<std::int32_t>(bytes.size()), bytes.data()};
    return declaringNoError("ByteBuffer.from", [&] {
        return callCore([&](CallStatus* status) { return engine().buffer_from_bytes(slice, status); });
    });
}

void deallocate(const ByteBuffer& buffer) {
    if (buffer.data == nullptr) return;
    declaringNoError("ByteBuffer.deallocate",
                     [&] { callCore([&](CallStatus* status) { engine().buffer_free(buffer, status); }); });
}

std::span<const std::uint8_t> ReceivedBuffer::bytes() const {
    if (buffer_.data == nullptr) return {};
    // Lengths from 2^63 up would not fit a signed 64-bit size. Throwing here still lets the
    // destructor free the buffer.
    if (buffer_.len >= (std::uint64_t{1} << 63))
        throw BridgeInternalError(BridgeInternalError::Case::bufferOverflow);
    return {buffer_.data, static_cast<std::size_t>(buffer_.len)};
}

}  // namespace ov::bindings
