#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/byte_reader.hpp"
#include "bindings/byte_writer.hpp"
#include "bindings/engine_buffer.hpp"
#include "bindings/records.hpp"

// The converters of the byte-buffer format: each type that crosses in a
// buffer has `read`/`write` (inside a buffer) and `lift`/`lower` (a whole
// buffer received from or handed to the engine).
namespace ov::bindings {

// lift and lower of every type whose top-level form is one encoded value.
template <class Self, class T>
struct BufferConverter {
    using Value = T;

    // Reads the one value the buffer holds (bytes left over are
    // incompleteData) and frees the buffer, also when reading fails.
    static T lift(ReceivedBuffer buffer) {
        ByteReader reader{buffer.bytes()};
        T value = Self::read(reader);
        if (!reader.atEnd()) throw BridgeInternalError(BridgeInternalError::Case::incompleteData);
        return value;
    }
    static T lift(const ByteBuffer& buffer) { return lift(ReceivedBuffer{buffer}); }

    // A new engine buffer holding the value; from then on the engine's.
    template <class V = T>
    static ByteBuffer lower(const V& value) {
        ByteWriter writer;
        Self::write(value, writer);
        return bufferFromBytes(writer.bytes());
    }
};

// A Bool inside a buffer: one byte, any non-zero byte reads as true.
struct BoolConverter {
    using Value = bool;
    static bool read(ByteReader& reader) { return reader.readInt<std::uint8_t>() != 0; }
    static void write(bool value, ByteWriter& writer) { writer.writeInt<std::uint8_t>(value ? 1 : 0); }
    // A Bool at top level: an i8.
    static bool lift(std::int8_t value) { return value != 0; }
    static std::int8_t lower(bool value) { return value ? 1 : 0; }
};

// Unsigned integers inside a buffer (at top level they cross as they are).
template <std::unsigned_integral T>
struct IntConverter {
    using Value = T;
    static T read(ByteReader& reader) { return reader.readInt<T>(); }
    static void write(T value, ByteWriter& writer) { writer.writeInt(value); }
};

// A single-precision float as its bit pattern; only ever written.
struct FloatConverter {
    using Value = float;
    static void write(float value, ByteWriter& writer) {
        writer.writeInt(std::bit_cast<std::uint32_t>(value));
    }
};

// Text. Inside a buffer: its length, then its UTF-8 bytes. At top level: the
// UTF-8 bytes alone. The engine refuses ill-formed UTF-8 as a broken contract,
// which stops the program: a text handed to it has each ill-formed sequence
// replaced by U+FFFD first, so that bytes from the local system (a name a
// reader did not repair) never stop it.
struct StringConverter {
    using Value = std::string;
    static std::string read(ByteReader& reader);
    static void write(std::string_view value, ByteWriter& writer);
    // A buffer without data is the empty text. Frees the buffer.
    static std::string lift(ReceivedBuffer buffer);
    static std::string lift(const ByteBuffer& buffer) { return lift(ReceivedBuffer{buffer}); }
    static ByteBuffer lower(std::string_view value);
};

// A byte string: its length, then the bytes (at top level too).
struct DataConverter : BufferConverter<DataConverter, Bytes> {
    static Bytes read(ByteReader& reader) { return reader.readBytes(reader.readLength()); }
    static void write(std::span<const std::uint8_t> value, ByteWriter& writer) {
        writer.writeLength(value.size());
        writer.writeBytes(value);
    }
};

// A tag byte, 0 for none or 1 followed by the value.
template <class Item>
struct OptionalConverter : BufferConverter<OptionalConverter<Item>, std::optional<typename Item::Value>> {
    static std::optional<typename Item::Value> read(ByteReader& reader) {
        switch (reader.readInt<std::uint8_t>()) {
            case 0:
                return std::nullopt;
            case 1:
                return Item::read(reader);
            default:
                throw BridgeInternalError(BridgeInternalError::Case::unexpectedOptionalTag);
        }
    }
    static void write(const std::optional<typename Item::Value>& value, ByteWriter& writer) {
        writer.writeInt<std::uint8_t>(value ? 1 : 0);
        if (value) Item::write(*value, writer);
    }
};

// A count, then the items in order.
template <class Item>
struct SequenceConverter : BufferConverter<SequenceConverter<Item>, std::vector<typename Item::Value>> {
    static std::vector<typename Item::Value> read(ByteReader& reader) {
        const std::size_t count = reader.readLength();
        std::vector<typename Item::Value> items;
        for (std::size_t i = 0; i < count; ++i) items.push_back(Item::read(reader));
        return items;
    }
    static void write(std::span<const typename Item::Value> items, ByteWriter& writer) {
        writer.writeLength(items.size());
        for (const auto& item : items) Item::write(item, writer);
    }
};

using OptionalStringConverter = OptionalConverter<StringConverter>;
using StringSequenceConverter = SequenceConverter<StringConverter>;
using DataSequenceConverter = SequenceConverter<DataConverter>;
using FloatSequenceConverter = SequenceConverter<FloatConverter>;

}  // namespace ov::bindings
