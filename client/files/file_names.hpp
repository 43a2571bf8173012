#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The rules that turn a file name chosen by the other side into a safe,
// unused name in a local folder.
namespace ov::client::files {

// Longest saved name in bytes, before any " (k)" that keeps it unique.
inline constexpr std::size_t max_name_bytes = 200;

// Suffix of a file while it is being received.
inline constexpr std::string_view partial_suffix = ".ovpart";

// A name split at its extension: the text from its last '.' when that '.' is
// not the first character and the extension is at most 16 bytes; otherwise
// the stem is the whole name and the extension is empty.
struct NameParts {
    std::string_view stem;
    std::string_view extension;
};
NameParts split_extension(std::string_view name);

// Keeps the last path component only, drops invisible and direction-override
// characters, replaces control and reserved characters by '_', trims dots and
// spaces, names an empty result "archivo", prefixes reserved device names
// with '_' and limits the length to `max_name_bytes`. The result is never
// empty and never starts with a dot.
std::string sanitize_file_name(std::string_view name);

// `name` cut to at most `max` bytes without cutting its extension or a
// character; white space left at the end of the cut stem is removed.
std::string truncate_keeping_extension(std::string_view name, std::size_t max);

// True when the folder holds an entry of any kind named `name`, without
// following a link.
bool has_entry(int folder_fd, std::string_view name);

// True when the folder holds an entry of any kind (links not followed) named
// `name` or `name` + ".ovpart". A failure to look counts as not taken.
bool name_taken(int folder_fd, std::string_view name);

// `name` when it is not taken in the folder, else one of "stem (1).ext",
// "stem (2).ext" ... that is not: see `unique_name_among`.
std::string unique_name(int folder_fd, std::string_view name);

// `name` when `taken` says it is free, else a free "stem (k).ext": the first
// free k up to 8; past that, the first free k after the taken run that
// doubling and halving find, which asks `taken` about 2 log2(k) times
// rather than k times.
std::string unique_name_among(std::string_view name, const std::function<bool(std::string_view)>& taken);

}  // namespace ov::client::files
