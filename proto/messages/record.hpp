#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "proto/messages/bounds.hpp"

namespace ov::proto::wire {

// One field of a wire record: its name (for debug forms), where it lives and,
// for a text, byte string or list, the most it may hold.
template <class Record, class Member>
struct Field {
    std::string_view name;
    Member Record::*member;
    Bound bound{};
};
template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;
template <class Record, class Member>
Field(std::string_view, Member Record::*, Bound) -> Field<Record, Member>;

// A record declares its fields, in wire order, with OV_WIRE_RECORD.
template <class T>
concept Record = requires {
    T::wire_fields();
    T::wire_name;
};

// A field-less enum carried on the wire declares its value names, in tag
// order, through an overload `wire_enum_names(E)` found by argument lookup.
template <class T>
concept Enum = std::is_enum_v<T> && requires(T value) {
    wire_enum_names(value);
};

template <Enum E>
constexpr std::size_t enum_count() {
    return wire_enum_names(E{}).size();
}

// Writes the debug form of a wire value (defined in debug.hpp).
template <class T>
std::ostream& print_debug(std::ostream& out, const T& value);

}  // namespace ov::proto::wire

// clang-format off
// Internal helpers of OV_WIRE_RECORD: apply a macro to every field name.
#define OV_WIRE_PARENS ()
#define OV_WIRE_EXPAND(...) OV_WIRE_EXPAND2(OV_WIRE_EXPAND2(OV_WIRE_EXPAND2(__VA_ARGS__)))
#define OV_WIRE_EXPAND2(...) OV_WIRE_EXPAND1(OV_WIRE_EXPAND1(OV_WIRE_EXPAND1(__VA_ARGS__)))
#define OV_WIRE_EXPAND1(...) __VA_ARGS__
#define OV_WIRE_FOR_EACH(macro, type, ...) \
    __VA_OPT__(OV_WIRE_EXPAND(OV_WIRE_FOR_EACH_STEP(macro, type, __VA_ARGS__)))
#define OV_WIRE_FOR_EACH_STEP(macro, type, first, ...) \
    macro(type, first) __VA_OPT__(, OV_WIRE_FOR_EACH_AGAIN OV_WIRE_PARENS(macro, type, __VA_ARGS__))
#define OV_WIRE_FOR_EACH_AGAIN() OV_WIRE_FOR_EACH_STEP
// A field is `name`, or `(name, most)` / `(name, most, each)` with its bound.
#define OV_WIRE_SECOND(first, second, ...) second
#define OV_WIRE_SECOND_OF(...) OV_WIRE_SECOND(__VA_ARGS__)
#define OV_WIRE_BOUNDED_PROBE(...) ~, 1
#define OV_WIRE_IS_BOUNDED(spec) OV_WIRE_SECOND_OF(OV_WIRE_BOUNDED_PROBE spec, 0, ~)
#define OV_WIRE_JOIN(a, b) OV_WIRE_JOIN_NOW(a, b)
#define OV_WIRE_JOIN_NOW(a, b) a##b
#define OV_WIRE_FIELD(type, spec) OV_WIRE_JOIN(OV_WIRE_FIELD_, OV_WIRE_IS_BOUNDED(spec))(type, spec)
#define OV_WIRE_FIELD_0(type, name) ::ov::proto::wire::Field{#name, &type::name}
#define OV_WIRE_FIELD_1(type, spec) OV_WIRE_BOUNDED_FIELD(type, OV_WIRE_UNWRAP spec)
#define OV_WIRE_UNWRAP(...) __VA_ARGS__
#define OV_WIRE_BOUNDED_FIELD(type, ...) OV_WIRE_BOUNDED_FIELD_NOW(type, __VA_ARGS__)
#define OV_WIRE_BOUNDED_FIELD_NOW(type, name, ...) \
    ::ov::proto::wire::Field{#name, &type::name, ::ov::proto::wire::Bound{__VA_ARGS__}}
// clang-format on

// Declares, inside a struct, its wire name and fields (in wire order), member-wise
// equality and a stream operator that prints the debug form. Every text, byte
// string and list is given with the most it may hold, `(name, most)`, and a
// list of texts or byte strings with the most of each, `(name, most, each)`:
// a message decodes only within them (checked at compile time, see
// `bounds_fit`).
#define OV_WIRE_RECORD(type, ...)                                              \
    static constexpr std::string_view wire_name = #type;                       \
    static constexpr auto wire_fields() {                                      \
        return std::tuple{OV_WIRE_FOR_EACH(OV_WIRE_FIELD, type, __VA_ARGS__)}; \
    }                                                                          \
    friend bool operator==(const type&, const type&) = default;                \
    friend std::ostream& operator<<(std::ostream& out, const type& value) {    \
        return ::ov::proto::wire::print_debug(out, value);                     \
    }
