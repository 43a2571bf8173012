// Feeds arbitrary bytes, as the other side's names and paths, to the rules
// that make them safe here: a received file's name and a path into the
// shared folder. A sanitised name is never empty, never longer than the
// limit, well-formed UTF-8 without separators, control or reserved
// characters, never hidden and never a reserved device name; a path that
// splits does so into allowed names that join back to it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "client/files/file_names.hpp"
#include "client/share/paths.hpp"
#include "proto/messages/reader.hpp"

using namespace ov::client;

namespace {

bool hasUnsafeByte(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\\"*:<>?|").find(c) != std::string_view::npos)
            return true;
    }
    // C1 controls, U+0080 to U+009F, are 0xC2 0x80-0x9F in UTF-8.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const auto next = static_cast<unsigned char>(name[i + 1]);
        if (static_cast<unsigned char>(name[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    }
    return false;
}

// The device names some systems keep for themselves, whatever follows the
// name's first dot and whatever white space ends it.
bool isDeviceName(std::string_view name) {
    std::string head(name.substr(0, name.find('.')));
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view fixed : kFixed) {
        if (head == fixed) return true;
    }
    return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) &&
           std::isdigit(static_cast<unsigned char>(head[3]));
}

void checkFileName(std::string_view offered) {
    const std::string name = files::sanitize_file_name(offered);
    if (name.empty() || name.size() > files::max_name_bytes || name.front() == '.') std::abort();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()),
                                              name.size());
    if (!ov::proto::wire::is_valid_utf8(bytes) || hasUnsafeByte(name)) std::abort();
    if (isDeviceName(name)) std::abort();
}

void checkSharedPath(std::string_view path) {
    const auto components = share::split_path(path);
    if (!components.ok()) return;
    std::string joined;
    for (const std::string_view component : *components) {
        if (!share::is_allowed_name(component) || component.front() == '.') std::abort();
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    if (joined != path) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkFileName(text);
    checkSharedPath(text);
    return 0;
}
