#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bridge/ov_client.h"

namespace {

// Each checksum is derived from its export's prototype in the header, so a
// changed signature without a new checksum (or the reverse) fails here.
std::string header_text() {
    std::ifstream file(OV_CLIENT_HEADER);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The prototype of `ov_client_fn_<name>`, its white space runs made one space.
std::string prototype(const std::string& header, const std::string& name) {
    const auto at = header.find("ov_client_fn_" + name + "(");
    if (at == std::string::npos) return {};
    const auto start = header.find_last_of(";/{}", at) + 1;
    const auto end = header.find(';', at) + 1;
    std::string normal;
    std::istringstream words(header.substr(start, end - start));
    for (std::string word; words >> word;) normal += (normal.empty() ? "" : " ") + word;
    return normal;
}

std::uint16_t checksum_of(const std::string& text) {
    std::uint32_t hash = 0x811c9dc5;
    for (unsigned char c : text) hash = (hash ^ c) * 0x01000193;
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

struct Listed {
    const char* name;
    std::uint16_t value;
    std::uint16_t (*exported)();
};

#define OV_LISTED(name, value) {#name, value, ov_client_checksum_##name},
const Listed listed[] = {OV_CLIENT_CHECKSUMS(OV_LISTED)};
#undef OV_LISTED

TEST(BridgeInterfaceCheck, ChecksumsFollowThePrototypesAndTheExportsTheList) {
    const std::string header = header_text();
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(std::size(listed), 75u);
    for (const Listed& entry : listed) {
        const std::string text = prototype(header, entry.name);
        ASSERT_FALSE(text.empty()) << entry.name;
        EXPECT_EQ(checksum_of(text), entry.value) << entry.name << ": " << text;
        EXPECT_EQ(entry.exported(), entry.value) << entry.name;
    }
    EXPECT_EQ(ov_client_contract_version(), 29u);
}

}  // namespace
