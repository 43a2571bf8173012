// Which release the feed offers counts as later than the running one.

#include "app/settings/release_order.hpp"

#include <gtest/gtest.h>

namespace ov::app {
namespace {

TEST(ReleaseOrderTest, VersionsCompareNumberByNumberThenBuilds) {
    const struct {
        const char* offeredVersion;
        const char* offeredBuild;
        const char* runningVersion;
        const char* runningBuild;
        bool later;
    } cases[] = {
        {"2.1", "45", "2.0", "99", true},
        {"2.10", "1", "2.9", "1", true},  // numbers, not text
        {"2.9", "1", "2.10", "1", false},
        {"2.1", "45", "2.1", "45", false},  // the same release
        {"2.1", "46", "2.1", "45", true},   // a rebuild of the same version
        {"2.1", "44", "2.1", "45", false},
        {"2.1.0", "46", "2.1", "45", true},  // 2.1.0 is 2.1
        {"2.1.0", "45", "2.1", "45", false},
        {"2.1.1", "1", "2.1", "45", true},
        {"1.9", "99", "2.0", "1", false},  // older version, larger build
        {"dev", "0", "2.0", "1", false},   // a development build is never offered
        {"2.1", "", "2.0", "1", false},
        {"2.1", "x", "2.0", "1", false},
        {"2..1", "1", "2.0", "1", false},
        {"2.1 ", "1", "2.0", "1", false},
        {"+3", "1", "2.0", "1", false},
        {"99999999999999999999999", "1", "2.0", "1", false},  // does not fit
        {"3.0", "1", "dev", "0", false},                      // nothing compares with a development build
    };
    for (const auto& c : cases) {
        const Release offered{QString::fromLatin1(c.offeredVersion), QString::fromLatin1(c.offeredBuild)};
        const Release running{QString::fromLatin1(c.runningVersion), QString::fromLatin1(c.runningBuild)};
        EXPECT_EQ(isLaterRelease(offered, running), c.later)
            << c.offeredVersion << " (" << c.offeredBuild << ") over " << c.runningVersion << " ("
            << c.runningBuild << ")";
    }
}

}  // namespace
}  // namespace ov::app
