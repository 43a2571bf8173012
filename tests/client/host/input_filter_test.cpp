/*
 * Runs tables of input events and requested resolutions through the host's filters and checks what
 * comes out: the value unchanged, a value brought within limits, or nothing. Results are compared
 * as debug text, and each row's input is added to the trace so that a failure names it.
 */
#include "client/host/input_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "proto/messages/debug.hpp"

namespace ov::client {
namespace {

namespace in = proto::input;

// Gives a refused event a text of its own, so one comparison covers both outcomes.
std::string shown(const std::optional<proto::InputEvent>& event) {
    return event ? proto::debug_string(*event) : "dropped";
}

TEST(InputFilter, DropsNonFiniteNumbersAndClampsPositionsAndScrollSteps) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN compares false with any bound, so a plain clamp would let it through.
    const float nan = std::nanf("");
    struct Row {
        proto::InputEvent given;
        std::optional<proto::InputEvent> expected;
    };
    // One non-finite coordinate drops the whole event: -inf is not clamped to 0, while the finite
    // 1e30 is cut to max_scroll_delta.
    const std::vector<Row> rows = {
        {in::MouseMove{0.25F, 0.75F}, in::MouseMove{0.25F, 0.75F}},
        {in::MouseMove{-0.5F, 1.5F}, in::MouseMove{0.0F, 1.0F}},
        {in::MouseMove{nan, 0.5F}, std::nullopt},
        {in::MouseMove{0.5F, -inf}, std::nullopt},
        {in::MouseButton{proto::MouseButton::Right, true, 2.0F, -1.0F, 2},
         in::MouseButton{proto::MouseButton::Right, true, 1.0F, 0.0F, 2}},
        {in::MouseButton{proto::MouseButton::Left, false, inf, 0.5F, 1}, std::nullopt},
        {in::Scroll{-3.0F, 120.0F}, in::Scroll{-3.0F, 120.0F}},
        {in::Scroll{1e30F, -1e30F}, in::Scroll{max_scroll_delta, -max_scroll_delta}},
        {in::Scroll{0.0F, nan}, std::nullopt},
        {in::Key{0xE0, true}, in::Key{0xE0, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(proto::debug_string(row.given));
        EXPECT_EQ(shown(filter_input(row.given)), shown(row.expected));
    }
}

TEST(InputFilter, RefusesAZeroSideAndLowersLargeOnes) {
    struct Row {
        std::uint32_t width, height;
        std::optional<proto::Resolution> expected;
    };
    // Each side is limited by itself, without keeping the proportions: 20000x100 becomes
    // 16384x100. A side of 16384 passes and 16385 is lowered to it.
    const std::vector<Row> rows = {
        {1920, 1080, proto::Resolution{1920, 1080}},
        {0, 0, std::nullopt},
        {0, 720, std::nullopt},
        {1280, 0, std::nullopt},
        {20000, 100, proto::Resolution{16384, 100}},
        {16384, 16385, proto::Resolution{16384, 16384}},
        {1, 1, proto::Resolution{1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        auto got = filter_resolution(row.width, row.height);
        // Leaves the test on a mismatch, so a value in got below means the row has one to
        // dereference too.
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (got) {
            EXPECT_EQ(proto::debug_string(*got), proto::debug_string(*row.expected));
        }
    }
}

}  // namespace
}  // namespace ov::client
