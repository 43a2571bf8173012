#include "proto/messages/held_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "proto/messages/peer.hpp"

namespace ov::proto {
namespace {

TEST(HeldBytes, CountsTextsOutOfPlaceByteStringsAndListElements) {
    namespace out = to_viewer;
    const std::string in_place = "corto";
    const std::string long_text(100, 'x');
    const std::size_t entry = sizeof(RemoteEntry);
    struct Case {
        const char* name;
        HostToViewer message;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"nothing out of place", out::Echo{5}, 0},
        {"a short text stays in place", out::Clipboard{in_place}, 0},
        {"a long text", out::Clipboard{long_text}, 100},
        {"a byte string", out::AudioPacket{1, Bytes(300)}, 300},
        {"a listing: its path, its entries and their long names",
         out::Listing{1, long_text, {{in_place, false, 1, 0}, {long_text, false, 2, 0}}, std::nullopt},
         100 + 2 * entry + 100},
        {"an optional text", out::Listing{1, "", {}, long_text}, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(held_bytes(c.message), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace ov::proto
