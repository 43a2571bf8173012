#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>

#include "proto/messages/record.hpp"
#include "proto/messages/traits.hpp"

namespace ov::proto {

// The heap memory a message holds beyond its own object: its texts longer
// than fit in place, its byte strings and the elements of its lists (the
// allocator's own overhead aside). What a queue of messages is bounded by.
template <class T>
std::size_t held_bytes(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value.size() > std::string().capacity() ? value.size() : 0;
    } else if constexpr (wire::is_vector<T>::value) {
        using Element = typename T::value_type;
        std::size_t bytes = value.size() * sizeof(Element);
        if constexpr (!std::is_arithmetic_v<Element>) {
            for (const Element& element : value) bytes += held_bytes(element);
        }
        return bytes;
    } else if constexpr (wire::is_optional<T>::value) {
        return value ? held_bytes(*value) : 0;
    } else if constexpr (wire::is_variant<T>::value) {
        return std::visit([](const auto& alternative) { return held_bytes(alternative); }, value);
    } else if constexpr (wire::Record<T>) {
        std::size_t bytes = 0;
        wire::for_each_field(value,
                             [&bytes](std::string_view, const auto& field) { bytes += held_bytes(field); });
        return bytes;
    } else {
        return 0;  // numbers, flags, fixed arrays, addresses: in place
    }
}

}  // namespace ov::proto
