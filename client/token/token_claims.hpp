#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::client {

// The JOSE header of a session token; every other member is ignored.
struct Header {
    std::string alg;
};

// The claims of a session token; every other member is ignored. An optional
// member given as null reads as missing.
struct Claims {
    std::string sub;
    std::string sid;
    std::string tgt;
    std::string mode;
    std::uint64_t exp = 0;
    // One string or an array of strings; a single string reads as a list of one.
    std::vector<std::string> aud;
    std::optional<std::string> iss;
    std::optional<std::string> typ;
    std::optional<std::string> lbl;
    std::string vk;
    std::optional<std::string> hk;
};

// Both read one JSON object strictly: repeated members, trailing data, a
// missing or null required member and a member of the wrong type are errors.
Result<Header> read_header(std::string_view json_text);
Result<Claims> read_claims(std::string_view json_text);

}  // namespace ov::client
