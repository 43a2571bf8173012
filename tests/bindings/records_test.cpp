/*
 * Checks the value behaviour of the records and errors that needs no engine: equality, hashing,
 * default fields and descriptions. Equality and hash must agree, because the records are used as
 * keys of unordered containers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "bindings/bridge_internal_error.hpp"
#include "bindings/records.hpp"

namespace ov::bindings {
namespace {

TEST(Records, FloatFieldsCompareAsNumbersAndEqualValuesHashAlike) {
    const auto plusZero = InputEvent::mouseMove(0.0f, 0.5f);
    // Zero and minus zero have different bits but compare equal, so a hash made from the raw bits
    // would break the rule that equal values hash alike.
    const auto minusZero = InputEvent::mouseMove(-0.0f, 0.5f);
    EXPECT_EQ(plusZero, minusZero);
    EXPECT_EQ(std::hash<InputEvent>{}(plusZero), std::hash<InputEvent>{}(minusZero));

    // NaN differs from itself, so an event holding one is not equal even to an event built the
    // same way.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(InputEvent::scroll(nan, 0), InputEvent::scroll(nan, 0));
    // Same fields, other case.
    EXPECT_NE(InputEvent::mouseMove(1, 2), InputEvent::scroll(1, 2));
}

TEST(Records, ValuesWorkAsSetMembers) {
    std::unordered_set<VideoFrame> frames;
    VideoFrame frame{1, true, VideoCodec::h264, 2, 3, {{1, 2}}, {4}, 5};
    frames.insert(frame);
    EXPECT_TRUE(frames.contains(frame));
    // The set holds its own copy, so this changes only the local frame. The failed lookup shows
    // that the contents of the nested lists count in the comparison.
    frame.parameterSets[0].push_back(3);
    EXPECT_FALSE(frames.contains(frame));

    std::unordered_set<CoreError> errors{CoreError::network("x")};
    EXPECT_TRUE(errors.contains(CoreError::network("x")));
    // Same message, different case: the case has to take part in equality.
    EXPECT_FALSE(errors.contains(CoreError::invalidArgument("x")));
}

TEST(Records, NetworkInfoLeavesTheGatewayAbsentByDefault) {
    // The braces nest as record, list of cards, one card; the gateway is simply not given.
    const NetworkInfo info{{NetworkCard{"aa", "10.0.0.2", 24, true}}};
    EXPECT_FALSE(info.gatewayMac.has_value());
}

TEST(Records, CoreErrorDescribesItselfAsItsDebugForm) {
    EXPECT_EQ(CoreError::network("x").errorDescription(), R"(OrvaneCore.CoreError.Network(message: "x"))");
    // Quotes, newline, backslash and tab must come out as two-character escapes. The expected text
    // is a raw string, so its backslashes are literal.
    EXPECT_EQ(CoreError::invalidArgument("la clave \"debe\"\n\\tener\t32").errorDescription(),
              R"(OrvaneCore.CoreError.InvalidArgument(message: "la clave \"debe\"\n\\tener\t32"))");
    // what() returns a C string, so STREQ compares the text where EQ would compare pointers.
    EXPECT_STREQ(CoreError::network("").what(), R"(OrvaneCore.CoreError.Network(message: ""))");
}

TEST(Records, BridgeErrorsDescribeThemselves) {
    EXPECT_EQ(BridgeInternalError::engineFailure("boom: it broke").errorDescription(), "boom: it broke");
    EXPECT_EQ(BridgeInternalError(BridgeInternalError::Case::unexpectedCallError).errorDescription(),
              "CALL_ERROR but no errorClass specified");
    EXPECT_EQ(BridgeInternalError(BridgeInternalError::Case::unexpectedStaleHandle).caseName(),
              "unexpectedStaleHandle");
    EXPECT_STREQ(BridgeInternalError(BridgeInternalError::Case::bufferOverflow).what(),
                 "Reading the requested value would read past the end of the buffer");
}

}  // namespace
}  // namespace ov::bindings
