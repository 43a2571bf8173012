/*
 * Checks the text form of log lines and the capturing of lines by tests. The capture tests log
 * through the ordinary level functions and then look the lines up in a Capture, which sees only
 * what is logged during its lifetime.
 */
#include "proto/base/log.hpp"

#include <gtest/gtest.h>

namespace ov::log {
namespace {

TEST(Log, RendersNamedFieldsQuotingWhereNeeded) {
    struct Case {
        std::string value;
        std::string rendered;
    };
    // A space, a quote, an equals sign, a line break or an empty value calls for quotes; otherwise
    // a reader could not tell where the value ends.
    const Case cases[] = {
        {"plain", "event key=plain"},
        {"two words", "event key=\"two words\""},
        {"", "event key=\"\""},
        {"say \"hi\"", "event key=\"say \\\"hi\\\"\""},
        {"a=b", "event key=\"a=b\""},
        {"line\nbreak", "event key=\"line\\nbreak\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render("event", {{"key", c.value}}), c.rendered) << c.value;
    }
    EXPECT_EQ(render("sent Wake-on-LAN packets", {{"computers", "2"}, {"packets", "6"}}),
              "sent Wake-on-LAN packets computers=2 packets=6");
}

TEST(Log, CaptureSeesEveryLevelWhileAlive) {
    {
        Capture capture;
        debug("peer connection failed", {{"error", "timed out"}});
        warn("rejected unverifiable session", {{"error", "token mal formado"}});

        EXPECT_TRUE(capture.contains(Level::debug, "peer connection failed", {"error=\"timed out\""}));
        // The expected piece may be just part of a rendered field, here the value without its key.
        EXPECT_TRUE(capture.contains(Level::warn, "rejected unverifiable session", {"token mal formado"}));
        EXPECT_FALSE(capture.contains(Level::info, "rejected unverifiable session"));
    }
    // Starts empty: the two lines logged under the earlier capture must not show up in its count.
    Capture later;
    info("replaced by a new viewer", {{"session", "s1"}});
    ASSERT_EQ(later.lines().size(), 1u);
    EXPECT_EQ(later.lines()[0].text, "replaced by a new viewer session=s1");
}

}  // namespace
}  // namespace ov::log
