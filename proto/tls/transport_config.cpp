/*
 * Makes a new read-only set of default transport settings per call.
 */
#include "proto/tls/transport_config.hpp"

namespace ov::proto {

std::shared_ptr<const TransportConfig> transport_config() {
    return std::make_shared<const TransportConfig>();
}

}  // namespace ov::proto
