/*
 * Joins the engine's version and `protocol_version` into one text, with no state kept.
 */
#include "client/lib/version.hpp"

#include <string_view>

namespace ov::client {
namespace {
constexpr std::string_view engine_version = "0.1.0";
}

std::string core_version() {
    return std::string(engine_version) + " (protocolo " + std::to_string(protocol_version) + ")";
}

}  // namespace ov::client
