/*
 * Converts strings that stand alone at the top level of a call, where the buffer's own length
 * takes the place of the count that `Writer::string` and `Reader::string` put before nested text.
 */
#include "bridge/codec/convert.hpp"

#include "bridge/codec/utf8.hpp"
#include "proto/base/utf8_lossy.hpp"

namespace ov::bridge {

ByteBuffer lower_text(std::string_view text) {
    Writer writer;
    if (utf8_fault(text)) {
        const std::string repaired = lossy_utf8(text);
        writer.raw(std::span{reinterpret_cast<const std::uint8_t*>(repaired.data()), repaired.size()});
    } else {
        writer.raw(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    return writer.release();
}

std::string text_from(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace ov::bridge
