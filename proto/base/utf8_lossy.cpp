/*
 * Walks the input once with ICU's U8_NEXT, copying well-formed sequences byte for byte and
 * substituting the others.
 */
#include "proto/base/utf8_lossy.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace ov {

std::string lossy_utf8(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string text;
    text.reserve(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c;
        // Moves offset at least one byte on, so the loop ends, and leaves c negative for an
        // ill-formed sequence: bytes 61 FF 62 become a, U+FFFD, b.
        U8_NEXT(data, offset, length, c);
        if (c < 0) {
            text += replacement;
        } else {
            text.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    return text;
}

}  // namespace ov
