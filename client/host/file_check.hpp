#pragma once

#include <cstdint>
#include <optional>

#include "client/files/refusal.hpp"
#include "client/host/shared.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

// Per-file size limits of received files, by connection kind.
inline constexpr std::uint64_t direct_file_limit = 2147483648;  // 2 GiB
inline constexpr std::uint64_t relayed_file_limit = 104857600;  // 100 MiB

// Whether the viewer may send a file (of `size` bytes, when given) now:
// receiving must be switched on and control allowed, and the size within the
// connection kind's limit (a file of exactly the limit passes). Gives the limit.
Result<std::uint64_t, files::Refusal> file_check(Shared& shared, bool direct,
                                                 std::optional<std::uint64_t> size);

}  // namespace ov::client
