/*
 * Holds the parts of the big-endian writer that wipe its array and guard the lengths it writes.
 */
#include "bindings/byte_writer.hpp"

#include <string.h>
#include <cstdint>
#include <limits>
#include <string>

#include "bindings/fatal.hpp"

namespace ov::bindings {

ByteWriter::~ByteWriter() {
    explicit_bzero(bytes_.data(), bytes_.size());
}

void ByteWriter::writeLength(std::size_t length) {
    // Checked before the cast, since 2147483648 would turn into a negative i32.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        fatalError("a value of " + std::to_string(length) +
                   " bytes or items is too large to cross to the engine");
    }
    writeInt(static_cast<std::int32_t>(length));
}

}  // namespace ov::bindings
