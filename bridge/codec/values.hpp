/*
 * Picks the byte layout of a value from its type at compile time. `write_value` and `read_value`
 * select a `Codec<T>`, and the codecs of containers and records call them again for their parts,
 * so a nested value is walked depth first with one `Writer` or `Reader` carrying the position. The
 * bytes hold no field names or type tags, so both sides must agree on the order of fields and
 * cases. A failed read throws `LiftError` out through all the levels.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "bridge/codec/lift_error.hpp"
#include "bridge/codec/reader.hpp"
#include "bridge/codec/writer.hpp"
#include "client/lib/core_error.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/records.hpp"
#include "proto/messages/types.hpp"

// The nested form of every value that crosses the C interface: one
// `Codec<T>` per type, with `write` and `read`.
namespace ov::bridge {

// Left undefined, so using a type without a codec stops the build and not a running call.
template <class T>
struct Codec;

// The name an enum has in its lift failure text.
template <class T>
inline constexpr std::string_view enum_name = {};
template <>
inline constexpr std::string_view enum_name<proto::VideoCodec> = "VideoCodec";
template <>
inline constexpr std::string_view enum_name<proto::MouseButton> = "MouseButton";
template <>
inline constexpr std::string_view enum_name<proto::InputEvent> = "InputEvent";
template <>
inline constexpr std::string_view enum_name<client::CoreError> = "CoreError";

// Reads an enum's i32 case index (counted from 1) and gives it counted from 0.
template <class T>
std::size_t read_case(Reader& reader, std::size_t cases) {
    const auto index = static_cast<std::int32_t>(reader.u32());
    // With two cases, 1 and 2 pass and become 0 and 1, while 0 and 3 throw. The sign is tested
    // first because -1 cast to `std::size_t` would be a huge number.
    if (index < 1 || static_cast<std::size_t>(index) > cases) {
        throw LiftError("Invalid " + std::string(enum_name<T>) + " enum value: " + std::to_string(index));
    }
    return static_cast<std::size_t>(index - 1);
}

// The inverse of `read_case`: the case counted as 0 goes out as 00 00 00 01. `T` is not used in
// the body and just labels the call.
template <class T>
void write_case(Writer& writer, std::size_t zero_based) {
    writer.u32(static_cast<std::uint32_t>(zero_based + 1));
}

// The fields, in crossing order, of the engine records that are not wire records.
template <class T>
struct Fields;
template <>
struct Fields<client::ServerInfo> {
    // The order of this tuple is the order in the bytes. Changing it changes the layout in both
    // directions, while reordering the struct's own members does not.
    static constexpr auto list =
        std::tuple{&client::ServerInfo::host, &client::ServerInfo::port, &client::ServerInfo::cert_sha256};
};
template <>
struct Fields<client::NetworkCard> {
    static constexpr auto list = std::tuple{&client::NetworkCard::mac, &client::NetworkCard::ipv4,
                                            &client::NetworkCard::prefix, &client::NetworkCard::wired};
};
template <>
struct Fields<client::NetworkInfo> {
    static constexpr auto list = std::tuple{&client::NetworkInfo::cards, &client::NetworkInfo::gateway_mac};
};

template <class T>
concept WireRecord = proto::wire::Record<T>;
// Holds when a `Fields<T>` specialization exists. A type must not meet two of these concepts at
// once, or the choice between its `Codec` specializations would be ambiguous.
template <class T>
concept ListedRecord = requires {
    Fields<T>::list;
};
template <class T>
concept FieldlessEnum = proto::wire::Enum<T>;

// The codec is looked up when this is instantiated, so a codec can call it for a type whose
// specialization comes later in the file.
template <class T>
void write_value(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}
template <class T>
T read_value(Reader& reader) {
    return Codec<T>::read(reader);
}

// Makes a full specialization that forwards to the `Writer` and `Reader` methods of the same name.
// `write` takes its value by copy, which for `std::string` means the text is copied once before it
// is written.
#define OV_BRIDGE_SCALAR(type, method)                                          \
    template <>                                                                 \
    struct Codec<type> {                                                        \
        static void write(Writer& writer, type value) { writer.method(value); } \
        static type read(Reader& reader) { return reader.method(); }            \
    };
OV_BRIDGE_SCALAR(std::uint8_t, u8)
OV_BRIDGE_SCALAR(std::uint16_t, u16)
OV_BRIDGE_SCALAR(std::uint32_t, u32)
OV_BRIDGE_SCALAR(std::uint64_t, u64)
OV_BRIDGE_SCALAR(float, f32)
OV_BRIDGE_SCALAR(double, f64)
OV_BRIDGE_SCALAR(bool, boolean)
OV_BRIDGE_SCALAR(std::string, string)
#undef OV_BRIDGE_SCALAR

// A byte string (a sequence of u8 has the same form).
template <>
struct Codec<std::vector<std::uint8_t>> {
    // This full specialization wins over the general vector one below, so bytes cross as one block
    // and not through a codec call per element.
    static void write(Writer& writer, const std::vector<std::uint8_t>& value) { writer.byte_string(value); }
    static std::vector<std::uint8_t> read(Reader& reader) { return reader.byte_string(); }
};

// A sequence. The count is not trusted for a reservation: elements are read
// one by one, so a short buffer fails at the first element that does not fit.
template <class T>
struct Codec<std::vector<T>> {
    // The u16 list {1, 2} becomes 00 00 00 02, 00 01, 00 02; an empty list is just four zero
    // bytes.
    static void write(Writer& writer, const std::vector<T>& values) {
        writer.count(values.size());
        for (const T& value : values) write_value(writer, value);
    }
    static std::vector<T> read(Reader& reader) {
        const std::size_t count = reader.count();
        std::vector<T> values;
        for (std::size_t i = 0; i < count; ++i) values.push_back(read_value<T>(reader));
        return values;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& writer, const std::optional<T>& value) {
        // A missing value is the single byte 0 with nothing after it; a u16 of 7 becomes 01 00 07.
        writer.u8(value ? 1 : 0);
        if (value) write_value(writer, *value);
    }
    static std::optional<T> read(Reader& reader) {
        switch (reader.u8()) {
            case 0:
                return std::nullopt;
            case 1:
                return read_value<T>(reader);
            default:
                throw LiftError("unexpected tag byte for Option");
        }
    }
};

template <FieldlessEnum T>
struct Codec<T> {
    // The enumerator's number serves as its case index, which relies on enumerators that run from
    // 0 without gaps. `read` accepts the numbers below `enum_count` and no others.
    static void write(Writer& writer, T value) { write_case<T>(writer, static_cast<std::size_t>(value)); }
    static T read(Reader& reader) {
        return static_cast<T>(read_case<T>(reader, proto::wire::enum_count<T>()));
    }
};

template <WireRecord T>
struct Codec<T> {
    static void write(Writer& writer, const T& record) {
        std::apply([&](const auto&... field) { (write_value(writer, record.*(field.member)), ...); },
                   T::wire_fields());
    }
    static T read(Reader& reader) {
        T record;
        // The reads sit in a comma fold, which runs left to right. As arguments of one function
        // call they could run in any order and take each other's bytes.
        std::apply(
            [&](const auto&... field) { ((record.*(field.member) = read_field(reader, field.member)), ...); },
            T::wire_fields());
        return record;
    }

private:
    // The unnamed member pointer is there so that `Member` is deduced as the field's type, which
    // then selects the codec.
    template <class Member>
    static Member read_field(Reader& reader, Member T::*) {
        return read_value<Member>(reader);
    }
};

template <ListedRecord T>
struct Codec<T> {
    static void write(Writer& writer, const T& record) {
        // The tuple holds plain member pointers here, whereas the entries of `wire_fields()` are
        // objects that carry one in `member`.
        std::apply([&](auto... member) { (write_value(writer, record.*member), ...); }, Fields<T>::list);
    }
    static T read(Reader& reader) {
        // Just the members listed in `Fields<T>` are assigned below; one left out would keep its
        // default-initialized state.
        T record;
        std::apply([&](auto... member) { ((record.*member = read_member(reader, member)), ...); },
                   Fields<T>::list);
        return record;
    }

private:
    template <class Member>
    static Member read_member(Reader& reader, Member T::*) {
        return read_value<Member>(reader);
    }
};

// InputEvent: the variant's alternatives are its cases, in order.
template <>
struct Codec<proto::InputEvent> {
    static void write(Writer& writer, const proto::InputEvent& event) {
        // `index()` counts from 0, so the first alternative is written as 1, followed by its own
        // value. Inserting an alternative in the middle of the variant shifts the numbers of those
        // after it.
        write_case<proto::InputEvent>(writer, event.index());
        std::visit([&](const auto& fields) { write_value(writer, fields); }, event);
    }
    static proto::InputEvent read(Reader& reader) {
        constexpr std::size_t cases = std::variant_size_v<proto::InputEvent>;
        return read_alternative(reader, read_case<proto::InputEvent>(reader, cases),
                                std::make_index_sequence<cases>{});
    }

private:
    // One reader per case, indexed by the case counted from 0.
    template <std::size_t... I>
    static proto::InputEvent read_alternative(Reader& reader, std::size_t index, std::index_sequence<I...>) {
        using Read = proto::InputEvent (*)(Reader&);
        // The type to read must be known at compile time but the index is known only at run time,
        // so the pack expands into a table with one function per alternative. `read_case` has
        // already kept the index below the table's size.
        static constexpr Read readers[] = {[](Reader& from) -> proto::InputEvent {
            return read_value<std::variant_alternative_t<I, proto::InputEvent>>(from);
        }...};
        return readers[index](reader);
    }
};

template <>
struct Codec<client::CoreError> {
    static void write(Writer& writer, const client::CoreError& error) {
        write_case<client::CoreError>(writer, static_cast<std::size_t>(error.kind));
        writer.string(error.message);
    }
    static client::CoreError read(Reader& reader) {
        // The 2 is the number of accepted kinds and must keep pace with `Kind`: cases 1 and 2
        // become kinds 0 and 1, and other numbers throw.
        const auto kind = static_cast<client::CoreError::Kind>(read_case<client::CoreError>(reader, 2));
        return client::CoreError{kind, reader.string()};
    }
};

// IdentityKey crosses from the engine only: the secret then the public key,
// each as a byte string.
inline void write_identity_key(Writer& writer, const client::IdentityKey& key) {
    // Spans let the secret go straight into the writer's block, with no temporary vector left
    // holding a copy.
    writer.byte_string(std::span{key.secret.data(), key.secret.size()});
    writer.byte_string(std::span{key.public_key.data(), key.public_key.size()});
}

}  // namespace ov::bridge
