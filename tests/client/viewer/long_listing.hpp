#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "proto/messages/types.hpp"

namespace ov::client::viewer {

// `count` files of names `name_bytes` long, each of 1 byte.
inline std::vector<proto::RemoteEntry> long_listing(std::size_t count, std::size_t name_bytes) {
    std::vector<proto::RemoteEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        name.resize(name_bytes, 'n');
        entries.push_back({std::move(name), false, 1, 0});
    }
    return entries;
}

}  // namespace ov::client::viewer
