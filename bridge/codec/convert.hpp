#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bridge/codec/values.hpp"

// Whole-buffer conversions: a value at the top level of a call.
namespace ov::bridge {

// Reads one `T` that must use every byte.
template <class T>
T lift_bytes(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    T value = read_value<T>(reader);
    reader.finish();
    return value;
}

// A new buffer holding the nested form of `value`.
template <class T>
ByteBuffer lower(const T& value) {
    Writer writer;
    write_value(writer, value);
    return writer.release();
}

// A top-level string: its UTF-8 bytes, no count (ill-formed input repaired).
ByteBuffer lower_text(std::string_view text);

// A top-level string argument: its bytes taken as they are.
std::string text_from(std::span<const std::uint8_t> bytes);

}  // namespace ov::bridge
