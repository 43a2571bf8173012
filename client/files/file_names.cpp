/*
 * Builds local file names in two stages. Sanitizing runs a name through a fixed chain of steps
 * whose order matters: replacing characters can lengthen a name, so the cut to length comes later,
 * and the cut can expose a device name, so that check comes last. The unique-name search then asks
 * whether a candidate is taken, numbering it until one is free. Text is walked as UTF-8 with ICU's
 * macros, which step over whole characters.
 */
#include "client/files/file_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

namespace ov::client::files {
namespace {

// Counts the dot, so at most 15 bytes may follow it.
constexpr std::size_t max_extension_bytes = 16;
constexpr std::string_view fallback_name = "archivo";

bool is_dropped(UChar32 c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
           c == 0xFEFF;
}

// Slash and backslash are not listed because the sanitizing chain has already cut the name after
// its last separator.
bool is_replaced(UChar32 c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case '"':
        case '*':
        case ':':
        case '<':
        case '>':
        case '?':
        case '|':
            return true;
        default:
            return false;
    }
}

// The unsafe macro does not check its input, so `c` must be a valid code point; the caller passes
// only decoded characters, U+FFFD or '_'.
void append_code_point(std::string& out, UChar32 c) {
    std::array<std::uint8_t, U8_MAX_LENGTH> buffer{};
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer.data(), length, c);
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

std::string_view trim_trailing_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        std::int32_t before = end;
        UChar32 c;
        U8_PREV(bytes, 0, before, c);
        // An ill-formed sequence gives a negative value and ends the trimming, so broken bytes are
        // kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

// Both separators count on every platform: "C:\docs\a.txt" gives "a.txt". A name that ends in a
// separator gives an empty view, which later becomes the fallback name.
std::string_view after_last_separator(std::string_view name) {
    const auto cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string replace_unsafe_characters(std::string_view name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::string out;
    out.reserve(name.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // Ill-formed input becomes U+FFFD, which takes three bytes, so the result can be longer
        // than `name`.
        if (c < 0) c = 0xFFFD;
        if (is_dropped(c)) continue;
        append_code_point(out, is_replaced(c) ? UChar32{'_'} : c);
    }
    return out;
}

std::string_view trim_dots_and_spaces(std::string_view name) {
    const auto first = name.find_first_not_of(". ");
    if (first == std::string_view::npos) return {};
    const auto last = name.find_last_not_of(". ");
    return name.substr(first, last - first + 1);
}

bool is_reserved_device_name(std::string_view name) {
    static constexpr std::string_view reserved[] = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1", "COM2",   "COM3",   "COM4",
        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1",   "LPT2",   "LPT3",
        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
    // Only the text before the first dot counts, without white space at its end: "con .tar.gz" is
    // compared as "CON".
    std::string head(trim_trailing_white_space(name.substr(0, name.find('.'))));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return std::ranges::find(reserved, head) != std::end(reserved);
}

}  // namespace

// Both parts are views into `name` and must not outlive its text. Only the last dot splits, so
// "a.tar.gz" gives "a.tar" and ".gz", while ".profile" stays whole as a stem.
NameParts split_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > max_extension_bytes) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

std::string truncate_keeping_extension(std::string_view name, std::size_t max) {
    if (name.size() <= max) return std::string(name);
    const auto [stem, extension] = split_extension(name);
    // The extension's bytes come off the limit first: a 210-byte name ending in ".txt" with a
    // limit of 200 keeps up to 196 bytes of stem. The loop below then moves the cut back to the
    // start of a character.
    std::size_t cut = std::min(stem.size(), max > extension.size() ? max - extension.size() : 0);
    while (cut > 0 && cut < stem.size() && U8_IS_TRAIL(static_cast<std::uint8_t>(stem[cut]))) --cut;
    std::string result(trim_trailing_white_space(stem.substr(0, cut)));
    result += extension;
    return result;
}

std::string sanitize_file_name(std::string_view name) {
    const std::string replaced = replace_unsafe_characters(after_last_separator(name));
    std::string result(trim_dots_and_spaces(replaced));
    if (result.empty()) result = fallback_name;
    result = truncate_keeping_extension(result, max_name_bytes);
    // Cutting a stem of white space leaves only the extension (hidden) or nothing.
    if (result.empty() || result.front() == '.') result.insert(0, fallback_name);
    // Checked on the cut name: cutting a long stem back to its white space can
    // leave a device name ("CON" and spaces, then more text, becomes "CON").
    if (is_reserved_device_name(result)) result = truncate_keeping_extension("_" + result, max_name_bytes);
    return result;
}

// Not following links makes a dangling link count as an entry too.
bool has_entry(int folder_fd, std::string_view name) {
    const std::string path(name);
    struct stat info {};
    return ::fstatat(folder_fd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool name_taken(int folder_fd, std::string_view name) {
    return has_entry(folder_fd, name) ||
           has_entry(folder_fd, std::string(name) + std::string(partial_suffix));
}

std::string unique_name(int folder_fd, std::string_view name) {
    return unique_name_among(
        name, [folder_fd](std::string_view candidate) { return name_taken(folder_fd, candidate); });
}

std::string unique_name_among(std::string_view name, const std::function<bool(std::string_view)>& taken) {
    if (!taken(name)) return std::string(name);
    const NameParts parts = split_extension(name);
    // The limit grows by the suffix, so a stem of up to `max_name_bytes` is kept whole: a 200-byte
    // name ending in ".txt" becomes 204 bytes with " (1)". The captured parts still point into the
    // caller's `name`.
    auto numbered = [parts](std::uint64_t k) {
        const std::string suffix = " (" + std::to_string(k) + ")" + std::string(parts.extension);
        return truncate_keeping_extension(std::string(parts.stem) + suffix, max_name_bytes + suffix.size());
    };
    constexpr std::uint64_t counted_one_by_one = 8;
    for (std::uint64_t k = 1; k <= counted_one_by_one; ++k) {
        if (std::string candidate = numbered(k); !taken(candidate)) return candidate;
    }
    // Many taken numbers: double until a free one, then halve the gap between
    // the last taken and the first free, so a folder holding n copies costs
    // about 2 log2(n) looks instead of n.
    constexpr std::uint64_t largest = std::uint64_t{1} << 62;
    // From here on `last_taken` is a number found taken, and once doubling ends `free` is one
    // found free, or `largest`, which is accepted without asking.
    std::uint64_t last_taken = counted_one_by_one;
    std::uint64_t free = 2 * counted_one_by_one;
    while (free < largest && taken(numbered(free))) {
        last_taken = free;
        free *= 2;
    }
    // With 1 to 20 taken, doubling stops at 16 taken and 32 free; the middles 24, 20, 22 and 21
    // then narrow the gap to 20 and 21, and 21 is returned. If the taken numbers have holes, the
    // result is still free but need not be the smallest.
    while (free - last_taken > 1) {
        const std::uint64_t middle = last_taken + (free - last_taken) / 2;
        (taken(numbered(middle)) ? last_taken : free) = middle;
    }
    return numbered(free);
}

}  // namespace ov::client::files
