/*
 * Prints wire values as readable text by walking their structure at compile time. print_debug
 * picks one branch by type and calls itself for list elements, optional contents, variant
 * alternatives and record fields, all into the same stream. Redaction happens in the record
 * branch, by field name, so a value printed on its own outside a record is not covered by it.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "proto/messages/record.hpp"
#include "proto/messages/traits.hpp"
#include "proto/messages/values.hpp"

// Debug forms of wire values: `Name { field: value, ... }`, texts quoted, fixed
// byte arrays as lists of decimal numbers, byte strings by their length, socket
// addresses as address:port. Secrets, keys and tokens print as "<redacted>".
namespace ov::proto::wire {

inline constexpr std::string_view redacted = "<redacted>";

// Fields whose values never appear in a debug form.
constexpr bool is_sensitive_field(std::string_view name) {
    return name == "secret" || name == "key" || name == "viewer_key" || name == "device_token" ||
           name == "session_token" || name == "wake_token";
}

void print_text(std::ostream& out, std::string_view text);
void print_f32(std::ostream& out, float value);

template <class T>
std::ostream& print_debug(std::ostream& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        // A stream would print a uint8_t as a character: 65 would come out as A.
        out << static_cast<unsigned>(value);
    } else if constexpr (std::is_integral_v<T>) {
        out << value;
    } else if constexpr (std::is_same_v<T, float>) {
        print_f32(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        print_text(out, value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        // Tested ahead of the list branch, so that a byte string gives its length and not its
        // contents.
        out << '<' << value.size() << " bytes>";
    } else if constexpr (is_byte_array<T>::value || is_vector<T>::value) {
        out << '[';
        const char* separator = "";
        for (const auto& element : value) {
            out << separator;
            print_debug(out, element);
            separator = ", ";
        }
        out << ']';
    } else if constexpr (is_optional<T>::value) {
        if (!value) return out << "None";
        out << "Some(";
        print_debug(out, *value);
        out << ')';
    } else if constexpr (is_variant<T>::value) {
        // Only the alternative held is printed; neither the family nor the tag shows.
        std::visit([&out](const auto& alternative) { print_debug(out, alternative); }, value);
    } else if constexpr (Enum<T>) {
        // The value is the index into the names, so the names must stand in the order of the
        // enumerators, counted from 0.
        out << wire_enum_names(value)[static_cast<std::size_t>(value)];
    } else if constexpr (Record<T>) {
        out << T::wire_name;
        // The first field brings the opening brace with it and later ones a comma, so a record
        // without fields prints as its bare name.
        const char* separator = " { ";
        for_each_field(value, [&](std::string_view name, const auto& field) {
            out << separator << name << ": ";
            if (is_sensitive_field(name)) {
                out << redacted;
            } else {
                print_debug(out, field);
            }
            separator = ", ";
        });
        // The `>>` is read as two tokens: the first closes the template arguments, the second
        // compares the field count with 0. The closing brace is thus written only where a field
        // has opened one.
        if constexpr (std::tuple_size_v < decltype(T::wire_fields()) >> 0) out << " }";
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        out << value;
    } else {
        // The condition depends on T, so it fails only when a type that no branch handles is
        // actually printed.
        static_assert(sizeof(T) == 0, "no debug form for this type");
    }
    return out;
}

template <class T>
std::string debug_string(const T& value) {
    std::ostringstream out;
    print_debug(out, value);
    // Calling str() on an rvalue lets the string take over the stream's buffer instead of copying
    // it.
    return std::move(out).str();
}

}  // namespace ov::proto::wire

namespace ov::proto {

using wire::debug_string;

// Lets enums be streamed by name; those declared in ov::proto find it through argument-dependent
// lookup.
template <wire::Enum E>
std::ostream& operator<<(std::ostream& out, E value) {
    return wire::print_debug(out, value);
}

}  // namespace ov::proto
