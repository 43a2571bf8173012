// Field shapes that no bound can reach: decoding a record with one of them
// must not compile. Each check compiles this file for one shape (SHAPE_*),
// and one more compiles it with the bounded shapes alone, which must build.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "proto/messages/value_codec.hpp"

namespace ov::proto {
namespace {

struct Name {
    std::string text;
    OV_WIRE_RECORD(Name, (text, 16))
};

// Shapes whose every text, byte string and list carries a bound.
struct Bounded {
    std::variant<Name, std::uint32_t> name_or_number;
    std::vector<std::vector<std::uint32_t>> rows;
    std::vector<Bytes> blobs;
    std::vector<std::optional<std::string>> maybe_texts;
    std::vector<std::variant<Name, std::uint32_t>> names_or_numbers;
    OV_WIRE_RECORD(Bounded, name_or_number, (rows, 4, 4), (blobs, 4, 16), (maybe_texts, 4, 16),
                   (names_or_numbers, 4))
};

#if defined(SHAPE_VARIANT_WITH_TEXT)
struct Unbounded {
    std::variant<std::uint32_t, std::string> value;
    OV_WIRE_RECORD(Unbounded, value)
};
#elif defined(SHAPE_VARIANT_WITH_TEXT_GIVEN_A_BOUND)
struct Unbounded {
    std::variant<std::uint32_t, std::string> value;
    OV_WIRE_RECORD(Unbounded, (value, 16))
};
#elif defined(SHAPE_VARIANT_WITH_BYTES)
struct Unbounded {
    std::variant<Name, Bytes> value;
    OV_WIRE_RECORD(Unbounded, value)
};
#elif defined(SHAPE_VARIANT_WITH_LIST)
struct Unbounded {
    std::variant<Name, std::vector<std::uint32_t>> value;
    OV_WIRE_RECORD(Unbounded, value)
};
#elif defined(SHAPE_LIST_OF_LISTS_OF_TEXTS)
struct Unbounded {
    std::vector<std::vector<std::string>> rows;
    OV_WIRE_RECORD(Unbounded, (rows, 4, 4))
};
#elif defined(SHAPE_LIST_OF_VARIANTS_WITH_TEXT)
struct Unbounded {
    std::vector<std::variant<Name, std::string>> items;
    OV_WIRE_RECORD(Unbounded, (items, 4, 16))
};
#elif defined(SHAPE_MESSAGE_VARIANT_WITH_TEXT)
using Unbounded = std::variant<Name, std::string>;
#else
using Unbounded = Bounded;
#endif

[[maybe_unused]] bool decodes(std::span<const std::uint8_t> bytes) {
    wire::Reader reader(bytes);
    Unbounded value;
    return wire::get(reader, value);
}

}  // namespace
}  // namespace ov::proto
