#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/ov_client.h"

namespace {

// Each checksum is derived from the header: a changed signature without a new
// checksum (or the reverse) fails here.
std::string header_text() {
    std::ifstream file(OV_CLIENT_HEADER);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `text` with its runs of white space made one space.
std::string one_spaced(const std::string& text) {
    std::string normal;
    std::istringstream words(text);
    for (std::string word; words >> word;) normal += (normal.empty() ? "" : " ") + word;
    return normal;
}

// The declaration that holds `at`: from after the previous ';', '/', '{' or
// '}' to its ';', one-spaced.
std::string declaration_around(const std::string& header, std::size_t at) {
    const auto start = header.find_last_of(";/{}", at) + 1;
    const auto end = header.find(';', at) + 1;
    return one_spaced(header.substr(start, end - start));
}

// The prototype of the export `ov_client_fn_<name>`.
std::string export_prototype(const std::string& header, const std::string& name) {
    const auto at = header.find("ov_client_fn_" + name + "(");
    return at == std::string::npos ? std::string() : declaration_around(header, at);
}

// The application's callback entry `method` of `table` (the HostDelegate or
// ViewerDelegate callback table): its entry type's declaration followed by
// its slot, the entry's place and declaration in the table. Swapping two
// slots or changing an entry's arguments changes it.
std::string callback_entry(const std::string& header, const std::string& table, const std::string& method) {
    const auto open = header.find("typedef struct " + table + " {");
    if (open == std::string::npos) return {};
    const auto body_start = header.find('{', open) + 1;
    std::istringstream body(header.substr(body_start, header.find('}', body_start) - body_start));
    int slot = 0;
    for (std::string member; std::getline(body, member, ';'); ++slot) {
        std::istringstream words(member);
        std::string type, field;
        if (!(words >> type >> field) || field != method) continue;
        const auto declared = header.find("(*" + type + ")(");
        if (declared == std::string::npos) return {};
        return declaration_around(header, declared) + " slot " + std::to_string(slot) + ": " + type + " " +
               field;
    }
    return {};
}

// What an item's checksum is derived from: a callback entry for the two
// delegate interfaces, whose methods the engine calls through the
// application's tables; the export's prototype for everything else.
std::string signature_of(const std::string& header, const std::string& item) {
    struct Table {
        std::string prefix, name;
    };
    for (const Table& table : {Table{"method_hostdelegate_", "HostDelegateVTable"},
                               Table{"method_viewerdelegate_", "ViewerDelegateVTable"}}) {
        if (item.starts_with(table.prefix)) {
            return callback_entry(header, table.name, item.substr(table.prefix.size()));
        }
    }
    return export_prototype(header, item);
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

TEST(BridgeInterfaceCheck, ChecksumsFollowTheHeaderAndTheExportsTheList) {
    const std::string header = header_text();
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(std::size(listed), 75u);
    for (const Listed& entry : listed) {
        const std::string text = signature_of(header, entry.name);
        ASSERT_FALSE(text.empty()) << entry.name;
        EXPECT_EQ(checksum_of(text), entry.value) << entry.name << ": " << text;
        EXPECT_EQ(entry.exported(), entry.value) << entry.name;
    }
    EXPECT_EQ(ov_client_contract_version(), 29u);
}

TEST(BridgeInterfaceCheck, ChangedCallbackTablesChangeTheirChecksumsOnly) {
    struct Edit {
        const char* what;
        std::string from, to;
        std::vector<std::string> changed;
    };
    const Edit edits[] = {
        {"two host slots swapped",
         "    HostDelegateOnError on_error;\n    HostDelegateOnDisconnected on_disconnected;\n",
         "    HostDelegateOnDisconnected on_disconnected;\n    HostDelegateOnError on_error;\n",
         {"method_hostdelegate_on_error", "method_hostdelegate_on_disconnected"}},
        {"two viewer slots swapped",
         "    ViewerDelegateOnFrame on_frame;\n    ViewerDelegateOnRtt on_rtt;\n",
         "    ViewerDelegateOnRtt on_rtt;\n    ViewerDelegateOnFrame on_frame;\n",
         {"method_viewerdelegate_on_frame", "method_viewerdelegate_on_rtt"}},
        {"an entry's arguments reordered",
         "(*ViewerDelegateOnDisplays)(uint64_t handle, ByteBuffer displays, uint32_t current,",
         "(*ViewerDelegateOnDisplays)(uint64_t handle, uint32_t current, ByteBuffer displays,",
         {"method_viewerdelegate_on_displays"}},
        {"an entry's argument type changed",
         "(*HostDelegateOnSetResolution)(uint64_t handle, uint32_t width, uint32_t height,",
         "(*HostDelegateOnSetResolution)(uint64_t handle, uint32_t width, int32_t height,",
         {"method_hostdelegate_on_set_resolution"}},
    };
    const std::string header = header_text();
    for (const Edit& edit : edits) {
        std::string edited = header;
        const auto at = edited.find(edit.from);
        ASSERT_NE(at, std::string::npos) << edit.what;
        edited.replace(at, edit.from.size(), edit.to);
        for (const Listed& entry : listed) {
            const bool expected_change = std::ranges::find(edit.changed, entry.name) != edit.changed.end();
            const std::string text = signature_of(edited, entry.name);
            ASSERT_FALSE(text.empty()) << edit.what << ", " << entry.name;
            EXPECT_EQ(checksum_of(text) != entry.value, expected_change) << edit.what << ", " << entry.name;
        }
    }
}

}  // namespace
