/*
 * Checks that a viewer process whose body returns a nonzero status makes the forking test fail,
 * with that status named.
 */
#include "testing/peers/viewer_process.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace ov::testing {
namespace {

TEST(AViewerProcess, ThatFailsFailsTheTestThatForkedIt) {
    EXPECT_NONFATAL_FAILURE({ ViewerProcess viewer({}, [](ViewerChild&) { return 3; }); },
                            "viewer process: the peer process ended with status 3");
}

}  // namespace
}  // namespace ov::testing
