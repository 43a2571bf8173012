#pragma once

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::client {

// Every UDP address the system resolver gives for `host` and `port`, in its
// order. Blocks: run it on the runtime's blocking pool.
Result<std::vector<asio::ip::udp::endpoint>> resolve_udp(const std::string& host, std::uint16_t port);

}  // namespace ov::client
