#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "proto/messages/bounds.hpp"
#include "proto/messages/reader.hpp"
#include "proto/messages/record.hpp"
#include "proto/messages/traits.hpp"
#include "proto/messages/values.hpp"
#include "proto/messages/writer.hpp"

// The encoding of every kind of value, derived from the value's type.
namespace ov::proto::wire {

// Before the elements of a list arrive, room is reserved for at most this many bytes of them.
inline constexpr std::size_t list_reserve_limit = std::size_t{1} << 20;

template <class T>
void put(Writer& w, const T& value);
// `bound`: the most elements of a list, or bytes of a text or byte string,
// that the value may have (a record field's bound); checked before they are read.
template <class T>
bool get(Reader& r, T& value, Bound bound = {});

// A socket address: tag 0 and 4 bytes (IPv4) or tag 1 and 16 bytes (IPv6), then the port.
void put_socket_addr(Writer& w, const SocketAddr& addr);
bool get_socket_addr(Reader& r, SocketAddr& addr);

template <class T>
void put(Writer& w, const T& value) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        w.byte(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.byte(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                         std::is_same_v<T, std::uint64_t>) {
        w.varint(value);
    } else if constexpr (std::is_same_v<T, float>) {
        w.f32(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.varint(value.size());
        w.raw({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    } else if constexpr (std::is_same_v<T, Bytes>) {
        w.varint(value.size());
        w.raw(value);
    } else if constexpr (is_byte_array<T>::value) {
        w.raw(value);
    } else if constexpr (is_vector<T>::value) {
        w.varint(value.size());
        for (const auto& element : value) put(w, element);
    } else if constexpr (is_optional<T>::value) {
        w.byte(value.has_value() ? 1 : 0);
        if (value) put(w, *value);
    } else if constexpr (is_variant<T>::value) {
        w.varint(value.index());
        std::visit([&w](const auto& alternative) { put(w, alternative); }, value);
    } else if constexpr (Enum<T>) {
        w.varint(static_cast<std::uint32_t>(value));
    } else if constexpr (Record<T>) {
        for_each_field(value, [&w](std::string_view, const auto& field) { put(w, field); });
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        put_socket_addr(w, value);
    } else {
        static_assert(sizeof(T) == 0, "no wire encoding for this type");
    }
}

template <class T>
bool get_varint(Reader& r, T& value) {
    std::uint64_t wide;
    if (!r.varint<sizeof(T) * 8>(wide)) return false;
    value = static_cast<T>(wide);
    return true;
}

// What a heap block costs beyond its bytes: the allocator's header and rounding.
inline constexpr std::size_t heap_block_overhead = 16;

// A length or count, with the bytes it announces. Bytes that will be copied
// out of the input are counted against the message's memory budget, unless
// they fit inside the owning object (a short text).
inline bool get_bytes(Reader& r, std::span<const std::uint8_t>& bytes, std::size_t inline_capacity,
                      Bound bound) {
    std::uint64_t length;
    if (!r.varint<64>(length)) return false;
    if (length > bound.most) return r.fail(DecodeFault::over_bound);
    if (!r.take(length, bytes)) return false;
    return length <= inline_capacity || r.hold(length + heap_block_overhead);
}

// The bound levels a field's `Bound` gives: `most` and `each`.
inline constexpr std::size_t bound_levels_given = 2;
// What a variant needs when one of its alternatives needs a bound: a variant
// takes none, so no field's bound reaches inside it.
inline constexpr std::size_t beyond_any_bound = bound_levels_given + 1;

// How many nested bounds a value of type T needs so that every text, byte
// string and list inside it has one: none for a number, a flag, a fixed array
// or a record (a record's own fields carry theirs); one for a text or byte
// string; one more than its elements for a list; what its value needs for an
// optional. A variant needs none when none of its alternatives does, and is
// beyond any bound otherwise.
template <class T>
constexpr std::size_t bound_levels() {
    if constexpr (is_optional<T>::value) {
        return bound_levels<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return 1;
    } else if constexpr (is_vector<T>::value) {
        return 1 + bound_levels<typename T::value_type>();
    } else if constexpr (is_variant<T>::value) {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return ((bound_levels<std::variant_alternative_t<I, T>>() == 0) && ...) ? 0 : beyond_any_bound;
        }(std::make_index_sequence<std::variant_size_v<T>>{});
    } else {
        return 0;
    }
}

// A field declares exactly the bounds its type needs: a text, byte string or
// list the most it holds, a list of texts, byte strings or lists the most of
// each as well; numbers, flags, fixed arrays, records and variants of those
// none. A type that needs more than the two a field gives (a list of lists of
// texts, a variant with a text, byte string or list among its alternatives)
// fits no field: such a value goes inside a record, whose fields carry theirs.
template <class R, class M>
constexpr bool bound_fits(const Field<R, M>& field) {
    constexpr std::size_t levels = bound_levels<M>();
    return levels <= bound_levels_given && (field.bound.most != unbounded) == (levels >= 1) &&
           (field.bound.each != unbounded) == (levels >= 2);
}

template <Record R>
consteval bool bounds_fit() {
    return std::apply([](const auto&... field) { return (bound_fits(field) && ...); }, R::wire_fields());
}

template <class Variant, std::size_t... I>
bool get_alternative(Reader& r, Variant& value, std::size_t tag, std::index_sequence<I...>) {
    using Getter = bool (*)(Reader&, Variant&);
    static constexpr std::array<Getter, sizeof...(I)> getters = {
        [](Reader& reader, Variant& v) { return get(reader, v.template emplace<I>()); }...};
    return getters[tag](r, value);
}

template <class T>
bool get(Reader& r, T& value, Bound bound) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return r.byte(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        std::uint8_t b;
        if (!r.byte(b)) return false;
        if (b > 1) return r.fail(DecodeFault::bad_bool);
        value = b == 1;
        return true;
    } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                         std::is_same_v<T, std::uint64_t>) {
        return get_varint(r, value);
    } else if constexpr (std::is_same_v<T, float>) {
        return r.f32(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        std::span<const std::uint8_t> bytes;
        if (!get_bytes(r, bytes, std::string().capacity(), bound)) return false;
        if (!is_valid_utf8(bytes)) return r.fail(DecodeFault::bad_utf8);
        value.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        std::span<const std::uint8_t> bytes;
        if (!get_bytes(r, bytes, 0, bound)) return false;
        value.assign(bytes.begin(), bytes.end());
        return true;
    } else if constexpr (is_byte_array<T>::value) {
        std::span<const std::uint8_t> bytes;
        if (!r.take(value.size(), bytes)) return false;
        std::copy(bytes.begin(), bytes.end(), value.begin());
        return true;
    } else if constexpr (is_vector<T>::value) {
        std::uint64_t count;
        if (!r.varint<64>(count)) return false;
        if (count > bound.most) return r.fail(DecodeFault::over_bound);
        // Every element takes at least one byte of input: a count beyond what is
        // left cannot be met, so nothing is reserved for it.
        if (count <= r.remaining()) {
            value.reserve(std::min<std::size_t>(count, list_reserve_limit / sizeof(typename T::value_type)));
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!r.hold(sizeof(typename T::value_type))) return false;
            if (!get(r, value.emplace_back(), Bound{bound.each})) return false;
        }
        return true;
    } else if constexpr (is_optional<T>::value) {
        std::uint8_t present;
        if (!r.byte(present)) return false;
        if (present > 1) return r.fail(DecodeFault::bad_option);
        if (present == 0) {
            value.reset();
            return true;
        }
        return get(r, value.emplace(), bound);
    } else if constexpr (is_variant<T>::value) {
        static_assert(bound_levels<T>() == 0,
                      "a variant takes no bound: a text, byte string or list in one is a record's field");
        std::uint32_t tag;
        if (!get_varint(r, tag)) return false;
        if (tag >= std::variant_size_v<T>) return r.fail(DecodeFault::unknown_variant);
        return get_alternative(r, value, tag, std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (Enum<T>) {
        std::uint32_t tag;
        if (!get_varint(r, tag)) return false;
        if (tag >= enum_count<T>()) return r.fail(DecodeFault::unknown_variant);
        value = static_cast<T>(tag);
        return true;
    } else if constexpr (Record<T>) {
        static_assert(bounds_fit<T>(),
                      "every text, byte string and list of a record declares its bound, and nothing else does; "
                      "a list of lists of texts, or a variant with a text, byte string or list, fits no field");
        // Stops at the first field that fails.
        return std::apply(
            [&](const auto&... field) { return (get(r, value.*(field.member), field.bound) && ...); },
            T::wire_fields());
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        return get_socket_addr(r, value);
    } else {
        static_assert(sizeof(T) == 0, "no wire decoding for this type");
    }
}

}  // namespace ov::proto::wire
