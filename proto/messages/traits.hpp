/*
 * Compile-time tests that let put and get pick an encoding by a value's type, plus the walk over a
 * record's fields that put uses.
 */
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace ov::proto::wire {

// Also true for Bytes, which is a std::vector, so the codec tests for Bytes earlier to copy it in
// one run.
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};

template <class T>
struct is_byte_array : std::false_type {};
template <std::size_t N>
struct is_byte_array<std::array<std::uint8_t, N>> : std::true_type {};

// Calls `visit(value.*member)` for every field of a record, in wire order.
template <class R, class Visit>
constexpr void for_each_field(R& record, Visit&& visit) {
    // The comma fold runs left to right, which keeps the wire order.
    std::apply([&](const auto&... field) { (visit(field.name, record.*(field.member)), ...); },
               std::remove_const_t<R>::wire_fields());
}

}  // namespace ov::proto::wire
