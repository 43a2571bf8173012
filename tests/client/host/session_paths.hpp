#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ov::client::testing {

// The way a session reaches its viewer, for tests that run on each.
struct Path {
    const char* name;
    bool direct;
};

inline void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

// A direct connection and a stream through the relay.
inline auto both_paths() {
    return ::testing::Values(Path{"Direct", true}, Path{"Relayed", false});
}

// A case named after its path.
inline std::string path_name(const ::testing::TestParamInfo<Path>& info) {
    return info.param.name;
}

}  // namespace ov::client::testing
